// libcrypto (OpenSSL), opened on first use: only the encrypted key store and the projects file's
// checksums need it, and neither runs before the first window is drawn. Each function this
// program calls forwards to the loaded library; without it, each fails as OpenSSL's own do (0 or
// null), which its callers already handle.
#include "support/LazyLibrary.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

namespace {

constinit lumaro::LazyLibrary g_cryptoLibrary("libcrypto.so.3");

} // namespace

#define LUMARO_CRYPTO_FN(name) static const auto fn = g_cryptoLibrary.function<decltype(&::name)>(#name)

extern "C" {

int EVP_CIPHER_CTX_ctrl(EVP_CIPHER_CTX* ctx, int type, int arg, void* ptr)
{
    LUMARO_CRYPTO_FN(EVP_CIPHER_CTX_ctrl);
    return fn ? fn(ctx, type, arg, ptr) : 0;
}

void EVP_CIPHER_CTX_free(EVP_CIPHER_CTX* ctx)
{
    LUMARO_CRYPTO_FN(EVP_CIPHER_CTX_free);
    if (fn)
        fn(ctx);
}

EVP_CIPHER_CTX* EVP_CIPHER_CTX_new(void)
{
    LUMARO_CRYPTO_FN(EVP_CIPHER_CTX_new);
    return fn ? fn() : nullptr;
}

int EVP_DecryptFinal_ex(EVP_CIPHER_CTX* ctx, unsigned char* outm, int* outl)
{
    LUMARO_CRYPTO_FN(EVP_DecryptFinal_ex);
    return fn ? fn(ctx, outm, outl) : 0;
}

int EVP_DecryptInit_ex(
    EVP_CIPHER_CTX* ctx, const EVP_CIPHER* cipher, ENGINE* impl, const unsigned char* key, const unsigned char* iv)
{
    LUMARO_CRYPTO_FN(EVP_DecryptInit_ex);
    return fn ? fn(ctx, cipher, impl, key, iv) : 0;
}

int EVP_DecryptUpdate(EVP_CIPHER_CTX* ctx, unsigned char* out, int* outl, const unsigned char* in, int inl)
{
    LUMARO_CRYPTO_FN(EVP_DecryptUpdate);
    return fn ? fn(ctx, out, outl, in, inl) : 0;
}

int EVP_Digest(const void* data, size_t count, unsigned char* md, unsigned int* size, const EVP_MD* type, ENGINE* impl)
{
    LUMARO_CRYPTO_FN(EVP_Digest);
    return fn ? fn(data, count, md, size, type, impl) : 0;
}

int EVP_DigestFinal_ex(EVP_MD_CTX* ctx, unsigned char* md, unsigned int* s)
{
    LUMARO_CRYPTO_FN(EVP_DigestFinal_ex);
    return fn ? fn(ctx, md, s) : 0;
}

int EVP_DigestInit_ex(EVP_MD_CTX* ctx, const EVP_MD* type, ENGINE* impl)
{
    LUMARO_CRYPTO_FN(EVP_DigestInit_ex);
    return fn ? fn(ctx, type, impl) : 0;
}

int EVP_DigestUpdate(EVP_MD_CTX* ctx, const void* d, size_t cnt)
{
    LUMARO_CRYPTO_FN(EVP_DigestUpdate);
    return fn ? fn(ctx, d, cnt) : 0;
}

int EVP_EncryptFinal_ex(EVP_CIPHER_CTX* ctx, unsigned char* out, int* outl)
{
    LUMARO_CRYPTO_FN(EVP_EncryptFinal_ex);
    return fn ? fn(ctx, out, outl) : 0;
}

int EVP_EncryptInit_ex(
    EVP_CIPHER_CTX* ctx, const EVP_CIPHER* cipher, ENGINE* impl, const unsigned char* key, const unsigned char* iv)
{
    LUMARO_CRYPTO_FN(EVP_EncryptInit_ex);
    return fn ? fn(ctx, cipher, impl, key, iv) : 0;
}

int EVP_EncryptUpdate(EVP_CIPHER_CTX* ctx, unsigned char* out, int* outl, const unsigned char* in, int inl)
{
    LUMARO_CRYPTO_FN(EVP_EncryptUpdate);
    return fn ? fn(ctx, out, outl, in, inl) : 0;
}

void EVP_MD_CTX_free(EVP_MD_CTX* ctx)
{
    LUMARO_CRYPTO_FN(EVP_MD_CTX_free);
    if (fn)
        fn(ctx);
}

EVP_MD_CTX* EVP_MD_CTX_new(void)
{
    LUMARO_CRYPTO_FN(EVP_MD_CTX_new);
    return fn ? fn() : nullptr;
}

const EVP_CIPHER* EVP_aes_256_gcm(void)
{
    LUMARO_CRYPTO_FN(EVP_aes_256_gcm);
    return fn ? fn() : nullptr;
}

const EVP_MD* EVP_sha256(void)
{
    LUMARO_CRYPTO_FN(EVP_sha256);
    return fn ? fn() : nullptr;
}

int RAND_bytes(unsigned char* buf, int num)
{
    LUMARO_CRYPTO_FN(RAND_bytes);
    return fn ? fn(buf, num) : 0;
}

} // extern "C"
