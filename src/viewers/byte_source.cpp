#include "viewers/byte_source.h"

#include "platform/lifecycle.h"
#include "viewers/byte_source_internal.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace pelda::viewers {

namespace {

using bytes::ByteSlot;
using bytes::CacheBlock;
using bytes::SourceKind;

constexpr int uu_test_lines = 100;
constexpr size_t push_back_room = 100;

struct ByteSourceTable {
    std::array<ByteSlot, byte_source_slots> slots;
    int64_t start_offset = 0;
};

ByteSourceTable table;

// ---- underlying input ----------------------------------------------------------

bool is_compressed_name(const std::string& name)
{
    return name.size() > 2 && name.compare(name.size() - 2, 2, ".Z") == 0;
}

// Waits for a decompressor that was started; a wait cut short by a signal
// is taken up again, so no child is left behind.
void reap(pid_t child)
{
    while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
}

// Runs "uncompress -c -- name" with an argument vector (never a shell, so
// nothing in the name is interpreted) and reads its standard output.
bool open_decompressor(ByteSlot& slot)
{
#ifdef __EMSCRIPTEN__
    // A browser page starts no programs: ".Z" sources are not supported there.
    (void)slot;
    return false;
#else
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return false;
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) {
        close(fds[0]);
        close(fds[1]);
        return false;
    }
    int spawned = posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    if (spawned == 0)
        spawned = posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::string program = "uncompress";
    std::string keep = "-c";
    std::string end_of_options = "--";
    char* argv[] = {program.data(), keep.data(), end_of_options.data(), slot.name.data(), nullptr};
    pid_t pid = -1;
    if (spawned == 0)
        spawned = posix_spawnp(&pid, "uncompress", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (spawned != 0) {
        close(fds[0]);
        return false;
    }
    slot.owned.reset(fdopen(fds[0], "rb"));
    if (!slot.owned) {
        close(fds[0]);
        reap(pid);
        return false;
    }
    slot.file = slot.owned.get();
    slot.child = pid;
    return true;
#endif
}

bool open_underlying(ByteSlot& slot)
{
    if (slot.name == "stdin") {
        slot.kind = SourceKind::StandardInput;
        slot.file = stdin;
        return true;
    }
    if (is_compressed_name(slot.name)) {
        slot.kind = SourceKind::Command;
        return open_decompressor(slot);
    }
    slot.kind = SourceKind::DiskFile;
    slot.owned = platform::open_file(slot.name, "rb");
    if (!slot.owned)
        return false;
    slot.file = slot.owned.get();
    return slot.start_offset >= 0 && fseeko(slot.file, static_cast<off_t>(slot.start_offset), SEEK_SET) == 0;
}

// Raw or uudecoded bytes, up to `count`; fewer only at the end of the input.
size_t read_underlying(ByteSlot& slot, uint8_t* into, size_t count)
{
    if (slot.uudecode)
        return bytes::read_uudecoded(slot, into, count);
    return std::fread(into, 1, count, slot.file);
}

// ---- cache ---------------------------------------------------------------------

bool append_block(ByteSlot& slot, const uint8_t* data, size_t size, bool last)
{
    try {
        auto block = std::make_unique<CacheBlock>();
        block->data.assign(data, data + size);
        block->last = last;
        slot.blocks.push_back(std::move(block));
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// Reads a new block while caching; marks it last when it comes back short.
bool cache_next_block(ByteSlot& slot)
{
    try {
        auto block = std::make_unique<CacheBlock>();
        block->data.resize(cache_block_size);
        size_t got = read_underlying(slot, block->data.data(), cache_block_size);
        block->data.resize(got);
        block->last = got < cache_block_size;
        slot.blocks.push_back(std::move(block));
    } catch (const std::bad_alloc&) {
        slot.ended = true;
        return false;
    }
    return true;
}

void enter_block(ByteSlot& slot)
{
    const CacheBlock& block = *slot.blocks[slot.next_block++];
    slot.read = block.data.data();
    slot.end = slot.read + block.data.size();
}

bool source_finished(const ByteSlot& slot)
{
    if (slot.ended)
        return true;
    return slot.next_block > 0 && slot.next_block == slot.blocks.size() && slot.blocks.back()->last;
}

// Direct mode: one byte refills the direct-read buffer, more go straight
// into the caller's buffer. Returns the bytes put into `into`.
size_t read_direct(ByteSlot& slot, uint8_t* into, size_t count)
{
    if (count == 1) {
        if (slot.direct_buffer.empty())
            slot.direct_buffer.resize(cache_block_size);
        size_t got = read_underlying(slot, slot.direct_buffer.data(), cache_block_size);
        if (got < cache_block_size)
            slot.ended = true;
        slot.read = slot.direct_buffer.data();
        slot.end = slot.read + got;
        return 0;
    }
    size_t got = read_underlying(slot, into, count);
    if (got < count)
        slot.ended = true;
    return got;
}

// Makes more bytes current, or delivers them straight; false at the end.
bool refill(ByteSlot& slot, uint8_t* into, size_t count, size_t& delivered)
{
    if (slot.push_back_active) {
        slot.push_back_active = false;
        slot.read = slot.saved_read;
        slot.end = slot.saved_end;
        return true;
    }
    if (slot.next_block < slot.blocks.size()) {
        enter_block(slot); // cached data always comes first
        return true;
    }
    if (source_finished(slot))
        return false;
    if (!slot.direct) {
        if (!cache_next_block(slot))
            return false;
        enter_block(slot);
        return true;
    }
    delivered = read_direct(slot, into, count);
    return delivered > 0 || slot.read != slot.end;
}

// ---- uuencoded data ------------------------------------------------------------

// Reads up to 100 lines: a line with a NUL marks binary data, a "begin"
// line switches the slot to uudecoding (what was read before it is
// dropped), anything else is kept in the cache to be delivered first.
void test_for_uuencoding(ByteSlot& slot)
{
    uint8_t line[bytes::line_capacity];
    for (int i = 0; i < uu_test_lines; ++i) {
        size_t length = bytes::read_line(slot.file, line);
        if (length == 0)
            return;
        if (std::memchr(line, 0, length) != nullptr) {
            append_block(slot, line, length, false);
            return;
        }
        if (bytes::is_begin_line(line, length)) {
            slot.blocks.clear();
            slot.uudecode = true;
            slot.line_state = bytes::LineState::InData;
            return;
        }
        append_block(slot, line, length, false);
    }
}

void close_slot(ByteSlot& slot)
{
    // The pipe closes first, so that a decompressor still writing ends.
    slot.owned.reset();
    if (slot.child > 0)
        reap(slot.child);
    slot = ByteSlot{};
}

ByteSlot* valid_slot(int slot)
{
    if (slot < 0 || slot >= byte_source_slots || !table.slots[static_cast<size_t>(slot)].in_use)
        return nullptr;
    return &table.slots[static_cast<size_t>(slot)];
}

int find_slot(const char* name)
{
    for (int i = 0; i < byte_source_slots; ++i) {
        const ByteSlot& s = table.slots[static_cast<size_t>(i)];
        if (s.in_use && s.name == name)
            return i;
    }
    return -1;
}

int free_slot()
{
    for (int i = 0; i < byte_source_slots; ++i)
        if (!table.slots[static_cast<size_t>(i)].in_use)
            return i;
    return -1;
}

} // namespace

void set_byte_source_start(int64_t offset)
{
    table.start_offset = offset;
}

int open_byte_source(const char* name)
{
    if (int found = find_slot(name); found >= 0) {
        ByteSlot& s = table.slots[static_cast<size_t>(found)];
        // A cached disk file is reused only for the same start offset: the
        // cache holds the bytes from where it was opened.
        bool same_start = s.kind != SourceKind::DiskFile || s.start_offset == table.start_offset;
        if (!s.direct && same_start) {
            rewind_byte_source(found);
            return found;
        }
        if (s.direct && s.kind == SourceKind::StandardInput)
            return -1;
        close_slot(s);
    }
    int index = free_slot();
    if (index < 0)
        platform::end_program(1);
    ByteSlot& s = table.slots[static_cast<size_t>(index)];
    s.in_use = true;
    s.name = name;
    s.start_offset = table.start_offset;
    if (!open_underlying(s)) {
        close_slot(s);
        return -1;
    }
    test_for_uuencoding(s);
    rewind_byte_source(index);
    return index;
}

size_t read_byte_source(int slot, uint8_t* into, size_t count)
{
    ByteSlot* s = valid_slot(slot);
    if (s == nullptr)
        return 0;
    size_t done = 0;
    while (done < count) {
        if (s->read != s->end) {
            size_t n = std::min(count - done, static_cast<size_t>(s->end - s->read));
            std::memcpy(into + done, s->read, n);
            s->read += n;
            done += n;
            continue;
        }
        size_t delivered = 0;
        if (!refill(*s, into + done, count - done, delivered))
            break;
        done += delivered;
        if (s->ended && s->read == s->end)
            break;
    }
    return done;
}

int read_source_byte(int slot)
{
    uint8_t b;
    return read_byte_source(slot, &b, 1) == 1 ? b : -1;
}

void rewind_byte_source(int slot)
{
    ByteSlot* s = valid_slot(slot);
    if (s == nullptr)
        return;
    s->push_back_active = false;
    s->push_back.clear();
    s->next_block = 0;
    s->read = s->end = nullptr;
    s->ended = false;
}

void set_direct_mode(int slot)
{
    if (ByteSlot* s = valid_slot(slot))
        s->direct = true;
}

void push_back_bytes(int slot, const uint8_t* bytes, size_t count)
{
    ByteSlot* s = valid_slot(slot);
    if (s == nullptr || count == 0)
        return;
    s->ended = false;
    if (s->push_back_active) {
        size_t room_before = static_cast<size_t>(s->read - s->push_back.data());
        if (room_before >= count) {
            std::memmove(s->push_back.data() + room_before - count, bytes, count);
            s->read -= count;
            return;
        }
    }
    size_t unread = static_cast<size_t>(s->end - s->read);
    size_t room = count < push_back_room ? push_back_room : 0;
    std::vector<uint8_t> buffer(room + count + unread);
    std::memcpy(buffer.data() + room, bytes, count);
    if (unread > 0)
        std::memcpy(buffer.data() + room + count, s->read, unread);
    // The unread rest now lives in the new buffer; afterwards reading goes
    // on where the bytes under it end.
    if (!s->push_back_active)
        s->saved_read = s->saved_end = s->end;
    s->push_back = std::move(buffer);
    s->push_back_active = true;
    s->read = s->push_back.data() + room;
    s->end = s->push_back.data() + s->push_back.size();
}

void close_byte_source(int slot)
{
    if (ByteSlot* s = valid_slot(slot))
        close_slot(*s);
}

void reset_byte_sources()
{
    for (ByteSlot& s : table.slots)
        if (s.in_use)
            close_slot(s);
    table.start_offset = 0;
}

} // namespace pelda::viewers
