#pragma once

#include <stdexcept>
#include <string>

namespace quenzel::safe {

// Failures of bzip2 and of the two stream classes over it.
class EBZip2Error : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
    // The library broke its own contract (a result it cannot give at that call).
    static EBZip2Error Internal(int code) {
        return EBZip2Error("Compression Error " + std::to_string(code));
    }
};

// A negative result of the compressor, as "error %d".
class EBZCompressionError : public EBZip2Error {
  public:
    explicit EBZCompressionError(int code)
        : EBZip2Error("error " + std::to_string(code)), code_(code) {}
    int Code() const { return code_; }

  private:
    int code_;
};

// A negative result of the decompressor, as "error %d".
class EBZDecompressionError : public EBZip2Error {
  public:
    explicit EBZDecompressionError(int code)
        : EBZip2Error("error " + std::to_string(code)), code_(code) {}
    int Code() const { return code_; }

  private:
    int code_;
};

}  // namespace quenzel::safe
