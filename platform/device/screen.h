// The device screen as other processes see it: a framebuffer kept in the
// image as a memory-mapped file beside device.db (screen.fb). One process
// owns the screen at a time (the handset, or a test playing the host); it
// draws into a surface of its own and publishes the damaged rectangles here.
// Any process of the image reads the live screen (handset shot, later the
// web view).
//
// The file: a header of kScreenHeaderBytes, then the pixel area. The pixel
// area is sized once for the largest screen of the device (480x800) and the
// file never shrinks, so a reader's mapping stays valid however the owner
// changes; a rotation only changes the header's width, height and stride. A
// file that is smaller (an older build's) is grown by the next owner, a
// larger one kept as it is (the header's capacity says how large).
//
//   offset  field
//   0       magic "HSFB" (0x42465348), written last when the owner sets up
//   4       version (1)
//   8       header size (4096)
//   12      pixel format: 1 = XRGB8888 little-endian (cairo's RGB24): one
//           32-bit word per pixel, 0x00RRGGBB, the top byte unused
//   16      capacity: the bytes of the pixel area (64-bit)
//   24      sequence (64-bit): odd while a frame is being published, moved
//           by two with every frame; 0 until the first frame
//   32      width, height, stride in bytes (32-bit each; rows are packed:
//           stride = width * 4)
//   48      the owner: process id and start time (64-bit each, see
//           processinfo.h; 0 when no process owns the screen), then its
//           name, 32 bytes, NUL-padded
//
// Ownership is a lock on the file's first byte (an open-file-description
// lock) held for as long as the owner holds the screen: the kernel drops it
// when the owner dies, however it dies, so the next claim takes over a dead
// owner's screen at once. The header's owner fields name the holder for the
// refusal ("the screen is owned by process 1234 (handset)").
//
// Publishing is a sequence lock: the owner makes the sequence odd, copies
// the rectangles and the size, and makes it even (release ordering on both
// moves); a reader snapshots the sequence (acquire), copies, and starts
// over when the sequence was odd or has moved under the copy. The owner
// never waits for a reader. After each frame the owner wakes the processes
// that wait for one (a futex on the sequence's low word, shared through the
// file), so a viewer sleeps until the screen changes instead of polling it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace device {

constexpr uint32_t kScreenMagic = 0x42465348;  // "HSFB"
constexpr uint32_t kScreenVersion = 1;
constexpr uint32_t kScreenHeaderBytes = 4096;
constexpr uint32_t kScreenFormatXrgb8888 = 1;
// The largest screen of the device is 480x800 (or 800x480).
constexpr uint64_t kScreenCapacity = 480ull * 800ull * 4ull;
// The file's name in the image folder.
constexpr const char kScreenFileName[] = "screen.fb";

// A rectangle of the screen, right and bottom exclusive (as a RECT).
struct ScreenRect {
    int32_t left, top, right, bottom;
};

// The screen of one image, owned by this process. Made by Claim; the
// destructor releases it (the last frame stays readable).
class ScreenOwner {
public:
    // Claims the screen of the image folder `dir`, creating screen.fb (or
    // growing a smaller one, reserving its blocks so a full disk fails here
    // and not under a later frame). Null with *why when another live process
    // owns it ("the screen is owned by process 1234 (handset)"), when the
    // file is not a framebuffer of this format (it is left alone), or when
    // it cannot be made. A dead owner's screen is taken over; screen.claimed
    // is logged either way it is won.
    static std::unique_ptr<ScreenOwner> Claim(const std::string &dir, std::string *why);
    ~ScreenOwner();
    ScreenOwner(const ScreenOwner &) = delete;
    ScreenOwner &operator=(const ScreenOwner &) = delete;

    // Publishes a frame from the owner's surface: `pixels` is the top-left
    // pixel of a width x height XRGB8888 surface whose rows are stride_bytes
    // apart. Only the n rectangles are copied (clipped to the surface; empty
    // ones skipped, n == 0 publishes nothing), except that the whole surface
    // is copied on the first frame after the claim and whenever the size
    // differs from the published one (a rotation): the header then takes the
    // new size. False with *why, nothing changed, for a size that is not
    // positive or does not fit the capacity, or a stride below width * 4.
    // Costs the copy of the rectangles and two atomic stores.
    bool Publish(const uint32_t *pixels, int stride_bytes, int width, int height, const ScreenRect *rects, int n,
                 std::string *why);

    // The published size (0 x 0 before the first frame).
    int width() const;
    int height() const;

private:
    ScreenOwner() = default;
    int fd_ = -1;
    uint8_t *map_ = nullptr;
    size_t map_size_ = 0;
    bool whole_next_ = true;
};

// One frame read from the screen: width x height pixels, rows packed
// (width words each), XRGB8888.
struct ScreenImage {
    int width = 0, height = 0;
    uint64_t sequence = 0;  // the frame's sequence number
    std::vector<uint32_t> pixels;
};

enum class ScreenRead {
    Ok,
    NotPainted,  // no screen.fb, or nothing was published to it yet
    Damaged,     // the file is not a framebuffer this build reads (the reason says why)
    Busy,        // every try met a frame being published (redrawn continuously, or its owner died mid-frame)
    Io,          // the file cannot be opened or mapped
};

// Reads the live screen of the image folder `dir`. A frame being published
// is waited out: the read is tried again while the sequence is odd or moved
// under the copy, up to 10,000 tries or one second, then Busy. Every answer
// but Ok comes with *why: "nothing has painted the screen of this image
// yet", "the screen is being redrawn continuously", "screen.fb is not a
// framebuffer: ...". Never reads past the end of the file, whatever the
// header says.
ScreenRead ReadScreen(const std::string &dir, ScreenImage *out, std::string *why);

// The same, keeping the mapping between reads (a viewer that reads many
// frames). Open fails as ReadScreen would (NotPainted when there is no
// file); a reader keeps the file it opened, so a new screen.fb (an image
// removed and made again) needs a new reader.
class ScreenReader {
public:
    ScreenReader() = default;
    ~ScreenReader();
    ScreenReader(const ScreenReader &) = delete;
    ScreenReader &operator=(const ScreenReader &) = delete;
    ScreenRead Open(const std::string &dir, std::string *why);
    ScreenRead Read(ScreenImage *out, std::string *why);
    // The header's sequence now (0 before Open, or before the first frame):
    // a frame newer than one read has been published when it differs.
    uint64_t Sequence() const;
    // Sleeps until the sequence is no longer `seen` (a frame was published
    // or is being published) or timeout_ms pass; true when it moved. Costs
    // nothing while the screen stays as it is.
    bool WaitForFrame(uint64_t seen, int timeout_ms) const;

private:
    int fd_ = -1;
    const uint8_t *map_ = nullptr;
    size_t map_size_ = 0;
};

}  // namespace device
