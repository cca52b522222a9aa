#include "issue/convert.h"

#include "issue/issue.h"
#include "platform/bytes.h"
#include "platform/console.h"
#include "platform/files.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace pelda::issue {

namespace {

constexpr int gzip_window_bits = 15 + 16; // 15-bit window, gzip wrapper (RFC 1952)
constexpr int gzip_memory_level = 8;      // what gzopen uses
constexpr size_t copy_chunk_bytes = 1 << 20;


struct ConvertFailure {
    ConvertError error = ConvertError::None;
    int system_error = 0; // errno of the failing call, 0 when there is none
};

ConvertFailure failure(ConvertError error, int system_error = 0)
{
    return {error, system_error};
}

// The new file while it is written; removed unless it took the old one's place.
struct TempFile {
    std::string name;
    platform::Descriptor file;
    bool renamed = false;
    ~TempFile()
    {
        if (!name.empty() && !renamed)
            unlink(name.c_str());
    }
};

int32_t get_int32(const std::string& bytes, size_t at)
{
    return static_cast<int32_t>(platform::load_le32(reinterpret_cast<const uint8_t*>(bytes.data() + at)));
}

ConvertFailure gzip_text(const std::string& text, std::string& gz)
{
    z_stream z{};
    if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, gzip_window_bits, gzip_memory_level,
                     Z_DEFAULT_STRATEGY) != Z_OK)
        return failure(ConvertError::Compress);
    ConvertFailure result;
    try {
        gz.assign(deflateBound(&z, static_cast<uLong>(text.size())), '\0');
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
        z.avail_in = static_cast<uInt>(text.size());
        z.next_out = reinterpret_cast<Bytef*>(gz.data());
        z.avail_out = static_cast<uInt>(gz.size());
        if (deflate(&z, Z_FINISH) == Z_STREAM_END)
            gz.resize(z.total_out);
        else
            result = failure(ConvertError::Compress);
    } catch (const std::bad_alloc&) {
        result = failure(ConvertError::OutOfMemory);
    }
    deflateEnd(&z);
    return result;
}

// What is known of the old file before anything is written.
struct OldIssue {
    platform::Descriptor file;
    struct stat info {};
    std::string header; // banner, media base and the two stored screens
};

ConvertFailure open_old_issue(const char* file_name, int32_t body_start, OldIssue& old)
{
    if (body_start < title_screen_offset)
        return failure(ConvertError::ReadOld);
    old.file.reset(open(file_name, O_RDONLY | O_CLOEXEC));
    if (!old.file || fstat(old.file.get(), &old.info) != 0)
        return failure(ConvertError::ReadOld, errno);
    try {
        old.header.assign(static_cast<size_t>(body_start), '\0');
    } catch (const std::bad_alloc&) {
        return failure(ConvertError::OutOfMemory);
    }
    if (!platform::read_exactly(old.file.get(), old.header.data(), old.header.size(), 0))
        return failure(ConvertError::ReadOld, errno);
    return {};
}

// The old media area, or none when its base is 0, negative or past the end
// of the file (then the new issue is a reduced one).
bool has_media(int32_t old_media_base, const OldIssue& old)
{
    return old_media_base > 0 && old_media_base <= old.info.st_size;
}

ConvertFailure make_new_header(const OldIssue& old, const std::string& gz, int32_t body_start, int32_t& new_media_base,
                               std::string& header)
{
    int32_t old_media_base = get_int32(old.header, media_base_offset);
    new_media_base = 0;
    if (has_media(old_media_base, old)) {
        int64_t base = int64_t{body_start} + text_length_bytes + static_cast<int64_t>(gz.size());
        if (base > INT32_MAX)
            return failure(ConvertError::TooLarge);
        new_media_base = static_cast<int32_t>(base);
    }
    // The in-memory issue number of an old file is its one digit.
    char digit = state.issue_number.empty() ? old.header[old_issue_digit_offset] : state.issue_number[0];
    try {
        header = current_banner(std::string{'0', digit});
        platform::append_le32(header, static_cast<uint32_t>(new_media_base));
        header.append(old.header, title_screen_offset, std::string::npos);
        platform::append_le32(header, static_cast<uint32_t>(state.text.bytes.size()));
    } catch (const std::bad_alloc&) {
        return failure(ConvertError::OutOfMemory);
    }
    return {};
}

ConvertFailure copy_media(const OldIssue& old, int out_fd)
{
    int32_t old_media_base = get_int32(old.header, media_base_offset);
    std::vector<char> chunk;
    try {
        chunk.resize(copy_chunk_bytes);
    } catch (const std::bad_alloc&) {
        return failure(ConvertError::OutOfMemory);
    }
    for (off_t at = old_media_base; at < old.info.st_size;) {
        size_t step = static_cast<size_t>(std::min<off_t>(old.info.st_size - at, static_cast<off_t>(chunk.size())));
        if (!platform::read_exactly(old.file.get(), chunk.data(), step, at))
            return failure(ConvertError::ReadOld, errno);
        if (!platform::write_all(out_fd, chunk.data(), step))
            return failure(ConvertError::WriteTemp, errno);
        at += static_cast<off_t>(step);
    }
    return {};
}

// The new file is made under a unique name beside the old one, so the final
// rename stays within one file system and never meets a stranger's file; a
// later start removes it if this run is killed before the rename.
ConvertFailure create_temp(const char* file_name, TempFile& temp)
{
    platform::Temporary made =
        platform::create_temporary(platform::directory_of(file_name) + "/" + platform::conversion_temporary);
    if (made.fd < 0)
        return failure(ConvertError::CreateTemp, errno);
    temp.name = made.name;
    temp.file.reset(made.fd);
    return {};
}

ConvertFailure write_new_file(const OldIssue& old, const std::string& header, const std::string& gz,
                              int32_t new_media_base, TempFile& temp)
{
    int fd = temp.file.get();
    if (!platform::write_all(fd, header.data(), header.size()) || !platform::write_all(fd, gz.data(), gz.size()))
        return failure(ConvertError::WriteTemp, errno);
    if (new_media_base != 0) {
        ConvertFailure f = copy_media(old, fd);
        if (f.error != ConvertError::None)
            return f;
    }
    // The new file keeps the old one's owner and permissions. Only the
    // super-user may give a file away; otherwise it stays the caller's.
    [[maybe_unused]] int owner_kept = fchown(fd, old.info.st_uid, old.info.st_gid);
    if (fchmod(fd, old.info.st_mode & 0777) != 0 || fsync(fd) != 0)
        return failure(ConvertError::WriteTemp, errno);
    if (!platform::close_descriptor(temp.file))
        return failure(ConvertError::WriteTemp, errno);
    return {};
}

// The rename is only durable once the directory that holds it is flushed.
void flush_directory(const char* file_name)
{
    platform::Descriptor dir(open(platform::directory_of(file_name).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir)
        fsync(dir.get());
}

ConvertFailure rewrite(const char* file_name, int32_t body_start, int32_t& new_media_base)
{
    std::string gz;
    ConvertFailure f = gzip_text(state.text.bytes, gz);
    OldIssue old;
    if (f.error == ConvertError::None)
        f = open_old_issue(file_name, body_start, old);
    std::string header;
    if (f.error == ConvertError::None)
        f = make_new_header(old, gz, body_start, new_media_base, header);
    TempFile temp;
    if (f.error == ConvertError::None)
        f = create_temp(file_name, temp);
    if (f.error == ConvertError::None)
        f = write_new_file(old, header, gz, new_media_base, temp);
    if (f.error != ConvertError::None)
        return f;
    if (rename(temp.name.c_str(), file_name) != 0)
        return failure(ConvertError::Replace, errno);
    temp.renamed = true;
    flush_directory(file_name);
    return {};
}

void report(const ConvertFailure& f, const char* file_name)
{
    std::string reason = convert_error_text(f.error);
    if (f.system_error != 0)
        reason += std::string(" (") + std::strerror(f.system_error) + ")";
    platform::console_print("\n \x10 Novy format nelze zapsat: %s!\n", reason.c_str());
    platform::console_print(" \x10 Soubor %s zustava ve starem formatu\n", file_name);
}

} // namespace

const char* convert_error_text(ConvertError error)
{
    switch (error) {
    case ConvertError::None: return "";
    case ConvertError::OutOfMemory: return "nedostatek pameti";
    case ConvertError::Compress: return "chyba pri komprimaci textu";
    case ConvertError::ReadOld: return "nelze cist puvodni soubor";
    case ConvertError::TooLarge: return "novy soubor by byl prilis velky";
    case ConvertError::CreateTemp: return "nelze vytvorit docasny soubor";
    case ConvertError::WriteTemp: return "zapis docasneho souboru selhal";
    case ConvertError::Replace: return "nelze nahradit puvodni soubor";
    }
    return "";
}

int convert_to_deflated(const char* file_name, int32_t body_start)
{
    platform::console_print(" \x10 Vytvarim novy format\n");
    int32_t new_media_base = 0;
    ConvertFailure f = rewrite(file_name, body_start, new_media_base);
    if (f.error != ConvertError::None) {
        report(f, file_name);
        return -1;
    }
    state.media_base = new_media_base;
    return 0;
}

} // namespace pelda::issue
