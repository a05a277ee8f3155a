#pragma once

#include <memory>
#include <string>

struct evp_md_ctx_st;

namespace Utils {

// The SHA-256 digest of bytes given piece by piece. Not thread-safe: one owner feeds it.
class Sha256 {
public:
    // Throws App::Exception when the digest is not available.
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void Update(const void* data, std::size_t size);
    // The digest of everything given since construction or the last Reset, as 64 lower-case hexadecimal
    // digits; the hasher then starts again from nothing.
    std::string HexDigest();
    void Reset();

private:
    struct Free {
        void operator()(evp_md_ctx_st* context) const;
    };
    std::unique_ptr<evp_md_ctx_st, Free> context;
};

} // namespace Utils
