// The thin layer over the operating system: the command line, the program
// name, reading one file, the standard streams and the texts of I/O failures.
// Everything that differs between Linux and Windows lives behind this header.
#pragma once

#include "quorvel/util/text.hpp"

#include <cstddef>
#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::platform {

// ---------------------------------------------------------------- failures

// The kinds of I/O failure, in their fixed order.
enum class IoErrorKind {
    AlreadyExists,
    DoesNotExist,
    ResourceBusy,
    ResourceExhausted,
    EndOfFile,
    IllegalOperation,
    PermissionDenied,
    UserError,
    UnsatisfiedConstraints,
    SystemError,
    ProtocolError,
    Failed,
    InvalidArgument,
    InappropriateType,
    HardwareFault,
    UnsupportedOperation,
    Timeout,
    ResourceVanished,
    Interrupted,
};

// The text of a kind, e.g. "does not exist".
std::string_view kindText(IoErrorKind kind);

// The kind of an errno value; codes without a kind of their own are Failed.
IoErrorKind kindOfErrno(int errnum);

// The C library's description of an errno value (strerror).
Str describeErrno(int errnum);

// A failure that ends the run: carries the whole text that follows
// "<program name>: " on standard error.
class IoFailure : public std::exception {
public:
    explicit IoFailure(Str text);

    // "<path>: <operation>: <kind> (<description>)".
    static IoFailure of(StrView path, std::string_view operation, IoErrorKind kind,
                        StrView description);
    // The same, with the kind and description of an errno value.
    static IoFailure fromErrno(StrView path, std::string_view operation, int errnum);
    // A usage error: "user error (<message>)".
    static IoFailure userError(StrView message);

    const Str& text() const { return text_; }
    const char* what() const noexcept override { return utf8_.c_str(); }

private:
    Str text_;
    std::string utf8_;
};

// ------------------------------------------------------------ command line

// The invoking path followed by the arguments, decoded into texts without
// loss: bytes that are not UTF-8 are kept as util::fromUtf8Lossless keeps
// them (on Windows, the UTF-16 command line is decoded instead).
std::vector<Str> commandLine(int argc, char** argv);

// The program name: the invoking path after its last "/" or "\".
Str progName(StrView invokedPath);

// The program name that prefixes a fatal message: as progName, except that a
// separator in the very first position does not count.
Str topLevelProgName(StrView invokedPath);

// ------------------------------------------------------------------- files

// A file opened for reading, read as raw bytes in pieces.
class InputFile {
public:
    // Opens `path` as it stands. Throws IoFailure ("openFile") when the file
    // cannot be opened or names a directory.
    static std::unique_ptr<InputFile> open(StrView path);

    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    ~InputFile();

    // One read of up to `capacity` bytes; 0 at the end of the file, after
    // which the file is closed. Throws IoFailure ("hGetContents") on a read
    // error.
    std::size_t read(char* buffer, std::size_t capacity);

    const Str& path() const { return path_; }

private:
    InputFile(Str path, int fd) : path_(std::move(path)), fd_(fd) {}
    void close() noexcept;

    Str path_;
    int fd_;
};

// ------------------------------------------------------------------ output

// A text stream that the program writes to. A write or flush that fails
// throws IoFailure.
class Output {
public:
    virtual ~Output() = default;
    virtual void write(StrView text) = 0;
    // Writes text given as UTF-8 bytes.
    virtual void writeUtf8(std::string_view bytes) { write(util::fromUtf8(bytes)); }
    // Flushes what was written.
    virtual void flush() = 0;
};

// A C stream written as UTF-8. With `hostLineEnds`, each LF goes out as the
// host's line end (CR LF on Windows); otherwise LF goes out unchanged.
// A failure reads "<name>: hPutStr: ..." when a write meets it and
// "<name>: hFlush: ..." when the flush does. Once a write or flush has
// failed, nothing more is written: every later call throws that failure
// again.
class FileOutput final : public Output {
public:
    FileOutput(std::FILE* stream, bool hostLineEnds, StrView name);
    void write(StrView text) override;
    void writeUtf8(std::string_view bytes) override;
    void flush() override;

private:
    void put(const char* bytes, std::size_t size);
    void checkFailed() const;
    [[noreturn]] void fail(std::string_view operation, int errnum);

    std::FILE* stream_;
    bool crlf_;
    Str name_;
    std::optional<IoFailure> failure_;
};

// Standard output (host line ends) and standard error (single LF).
Output& standardOutput();
Output& standardError();

}  // namespace quorvel::platform
