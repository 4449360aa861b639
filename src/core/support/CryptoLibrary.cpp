// libcrypto (OpenSSL), opened on first use: only the encrypted key store and the projects file's
// checksums need it, and neither runs before the first window is drawn. Each function this
// program calls forwards to the loaded library; without it, each fails as OpenSSL's own do (0 or
// null), which its callers already handle.
#include "support/LazyLibrary.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace {

constinit lumaro::LazyLibrary g_cryptoLibrary("libcrypto.so.3");

// OpenSSL's own exit-time cleanup runs before the thread pool's threads end at exit, and takes away
// the handler that frees each thread's state when it ends: what a pool thread made (its error
// state, from a checksum) would be left for nobody. Without that cleanup each thread's handler
// frees its own, and the process's exit frees the rest.
void initialiseOnce()
{
    static const bool initialised = [] {
        using Init = int (*)(uint64_t, const OPENSSL_INIT_SETTINGS*);
        if (const auto init = g_cryptoLibrary.function<Init>("OPENSSL_init_crypto"))
            init(OPENSSL_INIT_NO_ATEXIT, nullptr);
        return true;
    }();
    (void)initialised;
}

template <typename Fn> Fn cryptoFunction(const char* name)
{
    initialiseOnce();
    return g_cryptoLibrary.function<Fn>(name);
}

} // namespace

#define LUMARO_CRYPTO_FN(name) static const auto fn = cryptoFunction<decltype(&::name)>(#name)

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
