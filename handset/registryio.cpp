/*
 * Reads keys, values and whole subtrees of the device registry, and applies a parsed file of
 * registry operations to it. The readers append to the caller's vectors and return the registry's
 * result code, zero for success; RegistryErrorText turns such a code into words. A tree read opens
 * the top key, then goes level by level through the value and subkey readers. An import runs its
 * operations inside a single write of the device store, so the registry calls it makes stand or
 * fall together.
 */
#include "registryio.h"

#include <memory>

#include "device/store.h"
#include "device/text.h"

namespace handset {
namespace {

// Closes a key when it goes out of scope.
struct KeyHolder {
    HKEY key = nullptr;
    ~KeyHolder()
    {
        if (key)
            RegCloseKey(key);
    }
};

// An empty path means the root itself, which the open call expects as a null subkey name. The
// pointer borrows the string's buffer, so it must not outlive path.
LPCWSTR PathOrNull(const std::u16string &path) { return path.empty() ? nullptr : path.c_str(); }

// Depth first with a stack of the open keys instead of recursion, so a deep
// tree (the registry allows 512 levels, an old image may hold more) costs
// heap, not the thread's stack. Each level holds its key (the top one is the
// caller's), its path and the names of its subkeys still to visit.
LONG ReadTreeFrom(HKEY top, regfile::Root root, const std::u16string &top_path, std::vector<regfile::Key> *keys)
{
    struct Level {
        HKEY key;
        KeyHolder owned;  // closes the key of every level but the top
        std::u16string path;
        std::vector<std::u16string> subkeys;
        size_t next = 0;
    };
    // The levels sit behind pointers for two reasons: a KeyHolder that was copied when the vector
    // grows would close its key twice, and the reference to the current level must stay good while
    // enter pushes the next one.
    std::vector<std::unique_ptr<Level>> stack;
    // Reads a key's values and subkey names and makes it the deepest level.
    auto enter = [&](std::unique_ptr<Level> level) -> LONG {
        regfile::Key k;
        k.root = root;
        k.path = level->path;
        if (LONG r = ReadValues(level->key, &k.values))
            return r;
        // Added before the subkeys are listed, so a parent stands ahead of its children. When a
        // later call fails, the keys read so far stay in *keys, and the caller has to look at the
        // result.
        keys->push_back(std::move(k));
        if (LONG r = ReadSubkeyNames(level->key, &level->subkeys))
            return r;
        stack.push_back(std::move(level));
        return ERROR_SUCCESS;
    };
    std::unique_ptr<Level> first(new Level);
    first->key = top;
    first->path = top_path;
    if (LONG r = enter(std::move(first)))
        return r;
    while (!stack.empty()) {
        Level &level = *stack.back();
        // Everything below this key has been visited. Popping the level destroys it and so closes
        // its key; for the top level owned is null and the caller's key stays open.
        if (level.next == level.subkeys.size()) {
            stack.pop_back();
            continue;
        }
        // The index moves on before the open, so a subkey that has vanished is passed over by the
        // continue below instead of being tried again without end.
        const std::u16string &name = level.subkeys[level.next++];
        std::unique_ptr<Level> sub(new Level);
        LONG r = RegOpenKeyExW(level.key, name.c_str(), 0, 0, &sub->owned.key);
        if (r == ERROR_FILE_NOT_FOUND)
            continue;  // deleted by someone else meanwhile
        if (r)
            return r;
        sub->key = sub->owned.key;
        // Without the test, keys directly under a root would start with a backslash: an empty path
        // and "Software" give "Software", and then "Clock" below it gives "Software\Clock".
        sub->path = level.path.empty() ? name : level.path + u"\\" + name;
        if ((r = enter(std::move(sub))))
            return r;
    }
    return ERROR_SUCCESS;
}

}  // namespace

HKEY RootKey(regfile::Root root)
{
    switch (root) {
    case regfile::Root::ClassesRoot: return HKEY_CLASSES_ROOT;
    case regfile::Root::CurrentUser: return HKEY_CURRENT_USER;
    case regfile::Root::LocalMachine: return HKEY_LOCAL_MACHINE;
    case regfile::Root::Users: return HKEY_USERS;
    }
    // Reached only for a value that is none of the cases above. RootId has the same fallback, and
    // the two must agree: ReadTree opens a key by one and looks up its spelling by the other.
    return HKEY_LOCAL_MACHINE;
}

std::string KeyDisplayName(regfile::Root root, const std::u16string &path)
{
    std::string s = device::ToUtf8(regfile::RootShortName(root));
    if (!path.empty())
        s += "\\" + device::ToUtf8(path);
    return s;
}

// The number follows the words even for a code that has no text of its own; ERROR_ACCESS_DENIED
// gives "access denied (error 5)".
std::string RegistryErrorText(LONG result)
{
    const char *text;
    switch (result) {
    case ERROR_FILE_NOT_FOUND: text = "it does not exist"; break;
    case ERROR_ACCESS_DENIED: text = "access denied"; break;
    case ERROR_INVALID_HANDLE: text = "invalid handle"; break;
    case ERROR_INVALID_PARAMETER: text = "invalid parameter"; break;
    case ERROR_MORE_DATA: text = "more data than the buffer holds"; break;
    case ERROR_KEY_DELETED: text = "the key has been deleted"; break;
    case ERROR_REGISTRY_IO_FAILED: text = "the registry cannot be read or written"; break;
    case ERROR_NOT_ENOUGH_MEMORY: text = "out of memory"; break;
    case ERROR_DISK_FULL: text = "the device image cannot grow, nothing was written"; break;
    case ERROR_BUSY:
        text = "the device image is busy: another process is still writing (gave up after store.busy_timeout_ms)";
        break;
    default: text = "registry error"; break;
    }
    std::string out = text;
    // A store that failed says why (a damaged page, a full disk).
    if ((result == ERROR_REGISTRY_IO_FAILED || result == ERROR_DISK_FULL) && !device::Store::LastFailure().empty())
        out += ": " + device::Store::LastFailure();
    return out + " (error " + std::to_string(result) + ")";
}

LONG ReadValues(HKEY key, std::vector<regfile::Key::Value> *values)
{
    DWORD max_name = 0, max_data = 0;
    LONG r = RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &max_name,
                              &max_data, nullptr, nullptr);
    if (r)
        return r;
    // The reported longest name leaves out the terminating null, but the enumeration needs room
    // for it: a longest name of 7 characters takes a buffer of 8.
    std::u16string name(max_name + 1, u'\0');
    std::string data(max_data ? max_data : 1, '\0');
    for (DWORD i = 0;;) {
        // Both lengths go in as capacity and come back as the size used, so they are set afresh
        // for each call; otherwise a short value would shrink the room for the next one.
        DWORD name_len = (DWORD)name.size(), size = (DWORD)data.size(), type = 0;
        r = RegEnumValueW(key, i, &name[0], &name_len, nullptr, &type, (LPBYTE)&data[0], &size);
        if (r == ERROR_NO_MORE_ITEMS)
            return ERROR_SUCCESS;
        if (r == ERROR_MORE_DATA) {
            // Changed since the sizes were taken: grow and read it again.
            name.resize(name.size() * 2 + 64);
            // The result does not tell which buffer was short, so both grow. With 16 bytes and a
            // reported need of 100 the data buffer becomes 100, with a need of 20 it becomes 32.
            // The index stays, so no value is skipped.
            data.resize(std::max<size_t>(data.size() * 2, size));
            continue;
        }
        if (r)
            return r;
        // The buffers are reused for the next value, hence the copies cut to the lengths returned.
        // The data is kept as raw bytes, with whatever terminator was stored.
        values->push_back({name.substr(0, name_len), type, data.substr(0, size)});
        ++i;
    }
}

LONG ReadSubkeyNames(HKEY key, std::vector<std::u16string> *names)
{
    // A registry key name has at most 255 characters, which leaves one for the null. Any other
    // result than success or the end of the list goes back to the caller.
    WCHAR buf[256];
    for (DWORD i = 0;; ++i) {
        DWORD len = 256;
        LONG r = RegEnumKeyExW(key, i, buf, &len, nullptr, nullptr, nullptr, nullptr);
        if (r == ERROR_NO_MORE_ITEMS)
            return ERROR_SUCCESS;
        if (r)
            return r;
        names->emplace_back(buf, len);
    }
}

LONG ReadTree(regfile::Root root, const std::u16string &path, std::vector<regfile::Key> *keys)
{
    KeyHolder top;
    LONG r = RegOpenKeyExW(RootKey(root), PathOrNull(path), 0, 0, &top.key);
    if (r)
        return r;
    // The open above comes first, so a missing key returns its error before anything is added to
    // *keys. The holder keeps the top key open until the walk is over.
    return ReadTreeFrom(top.key, root, StoredSpelling(root, path), keys);
}

int64_t RootId(regfile::Root root)
{
    switch (root) {
    case regfile::Root::ClassesRoot: return device::kRootClassesRoot;
    case regfile::Root::CurrentUser: return device::kRootCurrentUser;
    case regfile::Root::LocalMachine: return device::kRootLocalMachine;
    case regfile::Root::Users: return device::kRootUsers;
    }
    return device::kRootLocalMachine;
}

std::u16string StoredSpelling(regfile::Root root, const std::u16string &path, int64_t *id)
{
    device::Store *store = device::Store::Get();
    std::u16string out;
    // A failed lookup is not reported: the caller gets its own spelling back. Without a store *id
    // is not written either, so a caller that passes id should set it beforehand.
    if (!store || store->KeySpelling(RootId(root), path, &out, id) != device::Status::Ok)
        return path;
    return out;
}

bool ApplyFile(const regfile::File &file, ImportCounts *counts, std::string *why)
{
    device::Store *store = device::Store::Get();
    if (!store) {
        *why = "the device image cannot be opened";
        return false;
    }
    // Counted apart from the caller's struct and copied only after the commit, so a file that was
    // rolled back leaves *counts as it was.
    ImportCounts done;
    bool failed = false;
    // Returns false so that an operation can hand the result straight back from the callback,
    // which makes the write roll back. The flag tells this case from a commit that fails later.
    auto fail = [&](const regfile::Operation &op, const char *what, LONG r) {
        *why = "line " + std::to_string(op.line) + ": cannot " + what + " " + KeyDisplayName(op.root, op.path) +
               ": " + RegistryErrorText(r);
        failed = true;
        return false;
    };
    // The registry functions join the open transaction, so a failure of any
    // of them rolls back everything the file did before it.
    bool committed = store->Write([&](device::Store &) {
        for (const auto &op : file.ops) {
            HKEY root = RootKey(op.root);
            switch (op.kind) {
            case regfile::Operation::CreateKey: {
                KeyHolder k;
                if (LONG r = RegCreateKeyExW(root, op.path.c_str(), 0, nullptr, 0, 0, nullptr, &k.key, nullptr))
                    return fail(op, "create", r);
                ++done.keys;
                break;
            }
            case regfile::Operation::DeleteKey: {
                LONG r = RegDeleteKeyW(root, op.path.c_str());
                if (r == ERROR_SUCCESS)
                    ++done.keys_deleted;
                else if (r != ERROR_FILE_NOT_FOUND)
                    return fail(op, "delete", r);
                break;
            }
            case regfile::Operation::SetValue:
            case regfile::Operation::DeleteValue: {
                KeyHolder k;
                // Setting and deleting both need an open key, so a missing one is created, even
                // for the deletion of a value. This does not add to the count of keys.
                if (LONG r = RegCreateKeyExW(root, op.path.c_str(), 0, nullptr, 0, 0, nullptr, &k.key, nullptr))
                    return fail(op, "create", r);
                if (op.kind == regfile::Operation::SetValue) {
                    if (LONG r = RegSetValueExW(k.key, op.name.c_str(), 0, op.type, (const BYTE *)op.data.data(),
                                                (DWORD)op.data.size()))
                        return fail(op, "set a value in", r);
                    ++done.values;
                } else {
                    LONG r = RegDeleteValueW(k.key, op.name.c_str());
                    if (r == ERROR_SUCCESS)
                        ++done.values_deleted;
                    else if (r != ERROR_FILE_NOT_FOUND)
                        return fail(op, "delete a value in", r);
                }
                break;
            }
            }
        }
        return true;
    });
    // An operation that failed has already put its line and reason in *why; only a failure of the
    // store itself is explained here.
    if (!committed && !failed)
        *why = device::Store::LastFailureCause() == device::Store::Cause::DiskFull
                   ? "the device image cannot grow: " + device::Store::LastFailure()
                   : std::string("the import could not be committed to the device image");
    if (committed && counts)
        *counts = done;
    return committed;
}

}  // namespace handset
