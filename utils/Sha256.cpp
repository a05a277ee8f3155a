#include "utils/Sha256.h"

#include "utils/Exception.h"

#include <openssl/evp.h>

#include <array>

namespace Utils {

void Sha256::Free::operator()(evp_md_ctx_st* context) const {
    EVP_MD_CTX_free(context);
}

Sha256::Sha256() : context(EVP_MD_CTX_new()) {
    if (!context)
        throw App::Exception("SHA-256 is not available");
    Reset();
}

Sha256::~Sha256() = default;

void Sha256::Reset() {
    if (EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1)
        throw App::Exception("SHA-256 is not available");
}

void Sha256::Update(const void* data, std::size_t size) {
    if (size > 0 && EVP_DigestUpdate(context.get(), data, size) != 1)
        throw App::Exception("Cannot compute the SHA-256 digest");
}

std::string Sha256::HexDigest() {
    std::array<unsigned char, 32> digest{};
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context.get(), digest.data(), &length) != 1 || length != digest.size())
        throw App::Exception("Cannot compute the SHA-256 digest");
    Reset();
    static constexpr char Digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(digest.size() * 2);
    for (const unsigned char byte : digest) {
        text += Digits[byte >> 4];
        text += Digits[byte & 0x0F];
    }
    return text;
}

} // namespace Utils
