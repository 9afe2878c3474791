// The handset's page: shows the live screen that the server pushes, sends
// taps, drags and keys to the phone, and keeps the panels (battery,
// network, LED, log) up to date from the server's events.
//
// The screen: the server says which frame is newest ("frame" events); the
// page asks for it with the frame it has, and draws the changed part it
// gets. One request at a time, so a page that falls behind skips to the
// newest frame. window.phoneView reports what the page shows, for tests
// and for the figures.
'use strict';

(function () {
  const token = document.querySelector('meta[name="handset-token"]').content;
  const canvas = document.getElementById('screen');
  const ctx = canvas.getContext('2d');
  const veil = document.getElementById('veil');
  const statusLine = document.getElementById('status');

  // The keys: the name a button or shortcut uses, the device's virtual key.
  const KEYS = {
    '0': 0x30, '1': 0x31, '2': 0x32, '3': 0x33, '4': 0x34,
    '5': 0x35, '6': 0x36, '7': 0x37, '8': 0x38, '9': 0x39,
    '*': 0x77, '#': 0x78,         // VK_TSTAR, VK_TPOUND
    soft1: 0x70, soft2: 0x71,     // VK_TSOFT1, VK_TSOFT2
    talk: 0x72, end: 0x73,        // VK_TTALK, VK_TEND
    video: 0xC3,                  // the video-call key (VK_APP3)
    up: 0x26, down: 0x28, left: 0x25, right: 0x27,
    action: 0x0D, esc: 0x1B, backspace: 0x08,
  };
  // Keyboard shortcuts on the page: the keyboard's key -> a key above.
  const SHORTCUTS = {
    F1: 'soft1', F2: 'soft2', F3: 'talk', F4: 'end', F5: 'video',
    ArrowUp: 'up', ArrowDown: 'down', ArrowLeft: 'left', ArrowRight: 'right',
    Enter: 'action', Escape: 'esc', Backspace: 'backspace',
  };

  const view = {
    client: 0,       // this page's id in the server's event stream
    seq: 0,          // the frame shown
    width: 0, height: 0,
    frames: 0,       // frames drawn
    connected: false,
    behind: 0,       // frames announced while one was being fetched
    drawn: [],       // the last draws: {seq, t} (performance.now())
    state: null,
    logLines: 0,
  };
  window.phoneView = view;

  // --- Requests to the phone, in order --------------------------------------

  // The page's changes go out one after another, as a user's input would
  // arrive; a drag's moves are merged while one is on its way.
  const queue = [];
  let sending = false;

  function post(path, params, merge) {
    if (merge && queue.length && queue[queue.length - 1].merge === merge)
      queue[queue.length - 1].params = params;
    else
      queue.push({ path, params, merge });
    if (!sending)
      sendNext();
  }

  async function sendNext() {
    const item = queue.shift();
    if (!item) {
      sending = false;
      return;
    }
    sending = true;
    try {
      const res = await fetch(item.path, {
        method: 'POST',
        headers: { 'X-Handset-Token': token },
        body: new URLSearchParams(item.params),
      });
      if (!res.ok) {
        let why = res.statusText;
        try { why = (await res.json()).error || why; } catch (e) { /* plain text */ }
        note(why, true);
      }
    } catch (e) {
      note('the phone cannot be reached', true);
    }
    sendNext();
  }

  function press(name) {
    const vk = KEYS[name];
    if (vk !== undefined)
      post('/ui/key', { vk: String(vk), action: 'press' });
  }

  // --- The screen -----------------------------------------------------------

  let fetching = false, again = false;

  // Shows the screen at a size a person can use: the 96-dpi screens at one
  // and a half times, the 192-dpi ones (whose pixels are half as large) at
  // three quarters, so both are the same phone in the hand.
  function fitCanvas(w, h) {
    const hiDpi = Math.max(w, h) >= 640;
    const scale = hiDpi ? 0.75 : 1.5;
    canvas.style.width = Math.round(w * scale) + 'px';
    canvas.style.height = Math.round(h * scale) + 'px';
  }

  async function fetchFrame() {
    if (fetching) {
      again = true;
      view.behind++;
      return;
    }
    fetching = true;
    try {
      const res = await fetch('/frame?have=' + view.seq + '&client=' + view.client);
      if (res.ok) {
        const seq = Number(res.headers.get('X-Frame-Seq'));
        const [w, h] = res.headers.get('X-Frame-Size').split('x').map(Number);
        const [x, y, pw, ph] = res.headers.get('X-Frame-Rect').split(',').map(Number);
        const blob = await res.blob();
        if (w !== canvas.width || h !== canvas.height || view.frames === 0) {
          canvas.width = w;
          canvas.height = h;
          fitCanvas(w, h);
        }
        if (pw > 0 && ph > 0) {
          const bitmap = await createImageBitmap(blob);
          ctx.drawImage(bitmap, x, y);
          bitmap.close();
        }
        view.seq = seq;
        view.width = w;
        view.height = h;
        view.frames++;
        const t = performance.now();
        view.drawn.push({ seq, t });
        if (view.drawn.length > 120)
          view.drawn.shift();
        canvas.dataset.seq = String(seq);
        veil.hidden = true;
        canvas.dispatchEvent(new CustomEvent('phoneframe', { detail: { seq, t, x, y, w: pw, h: ph } }));
        showStatus();
      }
    } catch (e) {
      // The next event (or the reconnection) asks again.
    }
    fetching = false;
    if (again) {
      again = false;
      fetchFrame();
    }
  }

  // The screen point under a pointer event.
  function screenPoint(ev) {
    const r = canvas.getBoundingClientRect();
    const x = Math.floor((ev.clientX - r.left) * canvas.width / r.width);
    const y = Math.floor((ev.clientY - r.top) * canvas.height / r.height);
    return {
      x: String(Math.max(0, Math.min(canvas.width - 1, x))),
      y: String(Math.max(0, Math.min(canvas.height - 1, y))),
    };
  }

  // A press and release without a move is a tap; once the pen moves more
  // than a few pixels it is a drag: down where it started, moves, up.
  let pen = null;
  canvas.addEventListener('pointerdown', (ev) => {
    if (ev.button !== 0)
      return;
    canvas.setPointerCapture(ev.pointerId);
    canvas.focus();
    pen = { start: screenPoint(ev), dragging: false, cx: ev.clientX, cy: ev.clientY };
    view.lastTapAt = performance.now();
    ev.preventDefault();
  });
  canvas.addEventListener('pointermove', (ev) => {
    if (!pen)
      return;
    if (!pen.dragging && Math.hypot(ev.clientX - pen.cx, ev.clientY - pen.cy) > 4) {
      pen.dragging = true;
      post('/ui/pen', Object.assign({ phase: 'down' }, pen.start));
    }
    if (pen.dragging)
      post('/ui/pen', Object.assign({ phase: 'move' }, screenPoint(ev)), 'move');
  });
  canvas.addEventListener('pointerup', (ev) => {
    if (!pen)
      return;
    if (pen.dragging)
      post('/ui/pen', Object.assign({ phase: 'up' }, screenPoint(ev)));
    else
      post('/ui/tap', pen.start);
    pen = null;
  });
  canvas.addEventListener('pointercancel', () => {
    if (pen && pen.dragging)
      post('/ui/pen', Object.assign({ phase: 'up' }, pen.start));
    pen = null;
  });

  // --- The keys -------------------------------------------------------------

  document.getElementById('keys').addEventListener('click', (ev) => {
    const b = ev.target.closest('[data-key]');
    if (b)
      press(b.dataset.key);
  });

  // Shortcuts while the phone has the keyboard (the page itself or the
  // screen), not while a panel's field is being typed in.
  document.addEventListener('keydown', (ev) => {
    const t = ev.target;
    if (t && (t.tagName === 'INPUT' || t.tagName === 'SELECT' || t.tagName === 'TEXTAREA'))
      return;
    if (ev.ctrlKey || ev.metaKey || ev.altKey)
      return;
    let name = SHORTCUTS[ev.key];
    if (!name && /^[0-9*#]$/.test(ev.key))
      name = ev.key;
    if (name) {
      if (name === 'action' && t && t.tagName === 'BUTTON')
        return; // Enter on a focused button presses that button
      press(name);
      const b = document.querySelector('.key[data-key="' + CSS.escape(name) + '"]');
      if (b) {
        b.classList.add('down');
        setTimeout(() => b.classList.remove('down'), 120);
      }
      ev.preventDefault();
    } else if (ev.key.length === 1 && t === canvas) {
      post('/ui/text', { text: ev.key });
      ev.preventDefault();
    }
  });

  // --- The panels -----------------------------------------------------------

  const noteBox = document.getElementById('network-note');
  function note(text, bad) {
    noteBox.textContent = text;
    noteBox.classList.toggle('bad', !!bad);
  }

  document.getElementById('rotate').addEventListener('click', () => post('/ui/rotate', {}));
  document.getElementById('size').addEventListener('change', (ev) => {
    if (ev.target.value)
      post('/ui/rotate', { size: ev.target.value });
    ev.target.value = '';
  });
  const sipButton = document.getElementById('sip');
  sipButton.addEventListener('click', () => {
    post('/ui/sip', { up: sipButton.getAttribute('aria-pressed') === 'true' ? '0' : '1' });
  });
  document.getElementById('typeform').addEventListener('submit', (ev) => {
    ev.preventDefault();
    const input = document.getElementById('typetext');
    if (input.value)
      post('/ui/text', { text: input.value });
    input.value = '';
  });

  const percent = document.getElementById('battery-percent');
  const batteryState = document.getElementById('battery-state');
  document.getElementById('battery-set').addEventListener('click', () => {
    post('/battery', { percent: batteryState.value === 'none' ? '' : percent.value, state: batteryState.value });
  });

  document.getElementById('callform').addEventListener('submit', (ev) => {
    ev.preventDefault();
    post('/network/call', { number: document.getElementById('call-number').value });
    note('calling the phone from ' + document.getElementById('call-number').value);
  });
  document.getElementById('fail-query').addEventListener('click', () => {
    post('/network/fail', { what: 'query', count: '1' });
    note('the next forwarding query fails');
  });
  document.getElementById('fail-set').addEventListener('click', () => {
    post('/network/fail', { what: 'set', count: '1' });
    note('the next forwarding change fails');
  });
  document.getElementById('silent').addEventListener('change', (ev) => {
    post('/network/silent', { on: ev.target.checked ? '1' : '0' });
  });

  // The forwarding table: a number and an on/off switch per condition.
  for (const row of document.querySelectorAll('#forward tr')) {
    const numberCell = document.createElement('td');
    const number = document.createElement('input');
    number.placeholder = 'number';
    number.setAttribute('aria-label', row.querySelector('th').textContent + ' forwards to');
    numberCell.appendChild(number);
    const stateCell = document.createElement('td');
    stateCell.className = 'state';
    const toggle = document.createElement('button');
    toggle.textContent = 'off';
    stateCell.appendChild(toggle);
    row.append(numberCell, stateCell);
    toggle.addEventListener('click', () => {
      const on = !row.classList.contains('on');
      post('/network/forward', { condition: row.dataset.condition, on: on ? '1' : '0', number: number.value });
    });
  }

  function batteryWords(b) {
    if (b.flags & 0x80)
      return 'no battery';
    const words = [];
    if (b.percent !== 255)
      words.push(b.percent + ' %');
    if (b.flags & 0x08)
      words.push('charging');
    if (b.flags & 0x04)
      words.push('critical');
    else if (b.flags & 0x02)
      words.push('low');
    return words.join(', ') || 'unknown';
  }

  function showState(s) {
    view.state = s;
    const led = document.getElementById('led');
    led.className = 'led led-' + s.led;
    led.title = 'Notification LED: ' + s.led;
    document.getElementById('led-value').textContent = s.led === 'off' ? '' : 'LED ' + s.led;
    document.getElementById('battery-value').textContent = batteryWords(s.battery);
    if (document.activeElement !== percent && s.battery.percent <= 100)
      percent.value = s.battery.percent;
    sipButton.setAttribute('aria-pressed', s.sip ? 'true' : 'false');
    document.getElementById('silent').checked = s.network.silent;
    for (const row of document.querySelectorAll('#forward tr')) {
      const c = s.network[row.dataset.condition];
      if (!c)
        continue;
      row.classList.toggle('on', c.on);
      row.querySelector('.state button').textContent = c.on ? 'on' : 'off';
      const number = row.querySelector('input');
      if (document.activeElement !== number && c.number)
        number.value = c.number;
    }
  }

  // --- The log --------------------------------------------------------------

  const logBox = document.getElementById('log');
  const filter = document.getElementById('log-filter');
  const kMaxLines = 1000;

  function shown(kind) {
    const f = filter.value.trim();
    return !f || kind === f || kind.startsWith(f + '.') || kind.startsWith(f);
  }

  function addLog(events) {
    const atBottom = logBox.scrollTop + logBox.clientHeight >= logBox.scrollHeight - 4;
    for (const e of events) {
      const div = document.createElement('div');
      div.dataset.kind = e.kind;
      div.dataset.seq = String(e.seq);
      // The time of day and the rest; the whole line as the tooltip.
      const m = /^\d{4}-\d\d-\d\dT([0-9:.]+)Z (.*)$/s.exec(e.line);
      if (m) {
        const when = document.createElement('span');
        when.className = 'when';
        when.textContent = m[1] + ' ';
        div.append(when, m[2]);
      } else {
        div.textContent = e.line;
      }
      div.title = e.line;
      div.hidden = !shown(e.kind);
      logBox.appendChild(div);
    }
    while (logBox.childElementCount > kMaxLines)
      logBox.firstElementChild.remove();
    view.logLines = logBox.childElementCount;
    if (atBottom)
      logBox.scrollTop = logBox.scrollHeight;
  }
  filter.addEventListener('input', () => {
    for (const div of logBox.children)
      div.hidden = !shown(div.dataset.kind);
    logBox.scrollTop = logBox.scrollHeight;
  });

  // --- The event stream -----------------------------------------------------

  function showStatus() {
    statusLine.innerHTML = '';
    const span = document.createElement('span');
    span.textContent = view.connected
      ? view.width + 'x' + view.height + ' \u00b7 frame ' + view.seq
      : 'not connected: trying again';
    span.className = view.connected ? '' : 'off';
    statusLine.appendChild(span);
  }

  let lastLogSeq = 0;
  function connect() {
    const events = new EventSource('/events');
    events.addEventListener('hello', (ev) => {
      view.client = JSON.parse(ev.data).client;
      view.connected = true;
      showStatus();
    });
    events.addEventListener('frame', () => fetchFrame());
    events.addEventListener('state', (ev) => showState(JSON.parse(ev.data)));
    events.addEventListener('log', (ev) => {
      // After a reconnection the stream sends recent events again.
      const fresh = JSON.parse(ev.data).filter((e) => e.seq > lastLogSeq);
      if (fresh.length)
        lastLogSeq = fresh[fresh.length - 1].seq;
      addLog(fresh);
    });
    events.addEventListener('error', () => {
      view.connected = false;
      showStatus();
      if (events.readyState === EventSource.CLOSED) {
        // The server refused the stream (too many pages): try again later.
        setTimeout(connect, 2000);
      }
    });
  }

  showStatus();
  connect();
  canvas.focus();
})();
