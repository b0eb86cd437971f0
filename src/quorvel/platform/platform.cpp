#include "quorvel/platform/platform.hpp"

#include <cerrno>
#include <climits>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#include <shellapi.h>
#else
#include <unistd.h>
#endif

namespace quorvel::platform {

// ---------------------------------------------------------------- failures

std::string_view kindText(IoErrorKind kind) {
    switch (kind) {
        case IoErrorKind::AlreadyExists: return "already exists";
        case IoErrorKind::DoesNotExist: return "does not exist";
        case IoErrorKind::ResourceBusy: return "resource busy";
        case IoErrorKind::ResourceExhausted: return "resource exhausted";
        case IoErrorKind::EndOfFile: return "end of file";
        case IoErrorKind::IllegalOperation: return "illegal operation";
        case IoErrorKind::PermissionDenied: return "permission denied";
        case IoErrorKind::UserError: return "user error";
        case IoErrorKind::UnsatisfiedConstraints: return "unsatisified constraints";
        case IoErrorKind::SystemError: return "system error";
        case IoErrorKind::ProtocolError: return "protocol error";
        case IoErrorKind::Failed: return "failed";
        case IoErrorKind::InvalidArgument: return "invalid argument";
        case IoErrorKind::InappropriateType: return "inappropriate type";
        case IoErrorKind::HardwareFault: return "hardware fault";
        case IoErrorKind::UnsupportedOperation: return "unsupported operation";
        case IoErrorKind::Timeout: return "timeout";
        case IoErrorKind::ResourceVanished: return "resource vanished";
        case IoErrorKind::Interrupted: return "interrupted";
    }
    return "failed";
}

namespace {

struct ErrnoKind {
    int errnum;
    IoErrorKind kind;
};

// A table rather than a switch: some hosts give two of these names the
// same value.
constexpr ErrnoKind kErrnoKinds[] = {
    {ENOENT, IoErrorKind::DoesNotExist},
    {ESRCH, IoErrorKind::DoesNotExist},
    {ENXIO, IoErrorKind::DoesNotExist},
    {ECHILD, IoErrorKind::DoesNotExist},
    {EPERM, IoErrorKind::PermissionDenied},
    {EACCES, IoErrorKind::PermissionDenied},
    {EFBIG, IoErrorKind::PermissionDenied},
    {EROFS, IoErrorKind::PermissionDenied},
    {EEXIST, IoErrorKind::AlreadyExists},
    {EBUSY, IoErrorKind::ResourceBusy},
    {EDEADLK, IoErrorKind::ResourceBusy},
    {E2BIG, IoErrorKind::ResourceExhausted},
    {EAGAIN, IoErrorKind::ResourceExhausted},
    {ENOMEM, IoErrorKind::ResourceExhausted},
    {ENFILE, IoErrorKind::ResourceExhausted},
    {EMFILE, IoErrorKind::ResourceExhausted},
    {ENOSPC, IoErrorKind::ResourceExhausted},
    {EMLINK, IoErrorKind::ResourceExhausted},
    {ENOLCK, IoErrorKind::ResourceExhausted},
    {ENOEXEC, IoErrorKind::InvalidArgument},
    {EBADF, IoErrorKind::InvalidArgument},
    {EINVAL, IoErrorKind::InvalidArgument},
    {EDOM, IoErrorKind::InvalidArgument},
    {ENAMETOOLONG, IoErrorKind::InvalidArgument},
    {EILSEQ, IoErrorKind::InvalidArgument},
    {ENOTDIR, IoErrorKind::InappropriateType},
    {EISDIR, IoErrorKind::InappropriateType},
    {EXDEV, IoErrorKind::UnsupportedOperation},
    {ENODEV, IoErrorKind::UnsupportedOperation},
    {ESPIPE, IoErrorKind::UnsupportedOperation},
    {ERANGE, IoErrorKind::UnsupportedOperation},
    {ENOSYS, IoErrorKind::UnsupportedOperation},
    {ENOTTY, IoErrorKind::IllegalOperation},
    {EIO, IoErrorKind::HardwareFault},
    {EINTR, IoErrorKind::Interrupted},
    {EPIPE, IoErrorKind::ResourceVanished},
    {ENOTEMPTY, IoErrorKind::UnsatisfiedConstraints},
};

Str ascii(std::string_view s) { return Str(s.begin(), s.end()); }

}  // namespace

IoErrorKind kindOfErrno(int errnum) {
    for (const ErrnoKind& e : kErrnoKinds) {
        if (e.errnum == errnum) return e.kind;
    }
    return IoErrorKind::Failed;
}

Str describeErrno(int errnum) {
    const char* text = std::strerror(errnum);
    return text ? util::fromUtf8(text) : Str();
}

IoFailure::IoFailure(Str text) : text_(std::move(text)), utf8_(util::toUtf8(text_)) {}

IoFailure IoFailure::of(StrView path, std::string_view operation, IoErrorKind kind,
                        StrView description) {
    Str t(path);
    t += U": ";
    t += ascii(operation);
    t += U": ";
    t += ascii(kindText(kind));
    t += U" (";
    t += description;
    t += U")";
    return IoFailure(std::move(t));
}

IoFailure IoFailure::fromErrno(StrView path, std::string_view operation, int errnum) {
    return of(path, operation, kindOfErrno(errnum), describeErrno(errnum));
}

IoFailure IoFailure::userError(StrView message) {
    Str t = ascii(kindText(IoErrorKind::UserError));
    t += U" (";
    t += message;
    t += U")";
    return IoFailure(std::move(t));
}

// ------------------------------------------------------------ command line

#ifdef _WIN32
namespace {

// A lone surrogate stays as it is: toUtf16 gives it back unchanged, so the
// file opened is the one named; a message shows it as U+FFFD.
Str fromUtf16(const wchar_t* s) {
    Str out;
    for (; *s; ++s) {
        char32_t c = static_cast<char16_t>(*s);
        if (c >= 0xD800 && c <= 0xDBFF && s[1] >= 0xDC00 && s[1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<char16_t>(s[1]) - 0xDC00);
            ++s;
        }
        out.push_back(c);
    }
    return out;
}

std::wstring toUtf16(StrView s) {
    std::wstring out;
    for (char32_t c : s) {
        if (c >= 0x10000 && c <= 0x10FFFF) {
            c -= 0x10000;
            out.push_back(static_cast<wchar_t>(0xD800 + (c >> 10)));
            out.push_back(static_cast<wchar_t>(0xDC00 + (c & 0x3FF)));
        } else {
            out.push_back(static_cast<wchar_t>(c > 0x10FFFF ? 0xFFFD : c));
        }
    }
    return out;
}

}  // namespace
#endif

std::vector<Str> commandLine(int argc, char** argv) {
    std::vector<Str> out;
#ifdef _WIN32
    // The narrow argv is in the ANSI code page; take the wide command line.
    int n = 0;
    if (wchar_t** wargv = CommandLineToArgvW(GetCommandLineW(), &n)) {
        for (int i = 0; i < n; ++i) out.push_back(fromUtf16(wargv[i]));
        LocalFree(wargv);
        return out;
    }
#endif
    // Bytes that are not UTF-8 are kept: the file opened is the one named,
    // and messages show the argument as given.
    for (int i = 0; i < argc && argv[i]; ++i) out.push_back(util::fromUtf8Lossless(argv[i]));
    return out;
}

namespace {

bool isSeparator(char32_t c) { return c == U'/' || c == U'\\'; }

Str afterLastSeparator(StrView path, std::size_t from) {
    std::size_t start = 0;
    for (std::size_t i = from; i < path.size(); ++i) {
        if (isSeparator(path[i])) start = i + 1;
    }
    return Str(path.substr(start));
}

}  // namespace

Str progName(StrView invokedPath) { return afterLastSeparator(invokedPath, 0); }

Str topLevelProgName(StrView invokedPath) { return afterLastSeparator(invokedPath, 1); }

// ------------------------------------------------------------------- files

std::unique_ptr<InputFile> InputFile::open(StrView path) {
    int fd;
    for (;;) {
#ifdef _WIN32
        fd = _wopen(toUtf16(path).c_str(), _O_RDONLY | _O_BINARY);
#else
        fd = ::open(util::toUtf8(path).c_str(), O_RDONLY | O_CLOEXEC);
#endif
        if (fd >= 0 || errno != EINTR) break;
    }
    if (fd < 0) throw IoFailure::fromErrno(path, "openFile", errno);
    struct stat st;
    const bool known = fstat(fd, &st) == 0;
    std::unique_ptr<InputFile> file(new InputFile(Str(path), fd));
    // Some hosts open a directory for reading; it is refused all the same.
    if (known && S_ISDIR(st.st_mode))
        throw IoFailure::of(path, "openFile", IoErrorKind::InappropriateType, U"is a directory");
#if defined(POSIX_FADV_SEQUENTIAL)
    // The file is read once, from its start on: the kernel may read ahead.
    if (known && S_ISREG(st.st_mode)) (void)posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
    return file;
}

InputFile::~InputFile() { close(); }

void InputFile::close() noexcept {
    if (fd_ < 0) return;
#ifdef _WIN32
    _close(fd_);
#else
    ::close(fd_);
#endif
    fd_ = -1;
}

std::size_t InputFile::read(char* buffer, std::size_t capacity) {
    if (fd_ < 0 || capacity == 0) return 0;
    if (capacity > INT_MAX) capacity = INT_MAX;
    for (;;) {
#ifdef _WIN32
        const int got = _read(fd_, buffer, static_cast<unsigned>(capacity));
#else
        const ssize_t got = ::read(fd_, buffer, capacity);
#endif
        if (got > 0) return static_cast<std::size_t>(got);
        if (got == 0) {
            close();
            return 0;
        }
        if (errno != EINTR) throw IoFailure::fromErrno(path_, "hGetContents", errno);
    }
}

// ------------------------------------------------------------------ output

FileOutput::FileOutput(std::FILE* stream, bool hostLineEnds, StrView name)
    : stream_(stream), crlf_(false), name_(name) {
#ifdef _WIN32
    // We write the bytes ourselves: no translation by the C library.
    _setmode(_fileno(stream_), _O_BINARY);
    crlf_ = hostLineEnds;
#else
    (void)hostLineEnds;
#endif
}

void FileOutput::checkFailed() const {
    if (failure_) throw *failure_;
}

void FileOutput::fail(std::string_view operation, int errnum) {
    // A stream that fails without saying why failed all the same.
    failure_ = IoFailure::fromErrno(name_, operation, errnum != 0 ? errnum : EIO);
    throw *failure_;
}

void FileOutput::put(const char* bytes, std::size_t size) {
    // The stream is buffered: a write that the system refuses may show
    // only here, at a later write than the one whose bytes it refused.
    errno = 0;
    if (std::fwrite(bytes, 1, size, stream_) != size) fail("hPutStr", errno);
}

void FileOutput::write(StrView text) { writeUtf8(util::toUtf8(text)); }

void FileOutput::writeUtf8(std::string_view bytes) {
    checkFailed();
    if (!crlf_) {
        put(bytes.data(), bytes.size());
        return;
    }
    for (;;) {
        const std::size_t lf = bytes.find('\n');
        put(bytes.data(), lf == std::string_view::npos ? bytes.size() : lf);
        if (lf == std::string_view::npos) return;
        put("\r\n", 2);
        bytes.remove_prefix(lf + 1);
    }
}

void FileOutput::flush() {
    checkFailed();
    errno = 0;
    if (std::fflush(stream_) != 0) fail("hFlush", errno);
}

Output& standardOutput() {
    static FileOutput out(stdout, true, U"<stdout>");
    return out;
}

Output& standardError() {
    static FileOutput err(stderr, false, U"<stderr>");
    return err;
}

}  // namespace quorvel::platform
