#pragma once

// OpenSSL's libcrypto, loaded on first use rather than with the program: only a PC paired with an
// end-to-end key seals and opens bodies, and a start without one need not map and relocate the
// library. The sealing code calls load() before it sets up a cipher and, when it is true, calls the
// functions by their usual names: including this header last turns each call into one through the
// table of resolved functions.

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <QString>

// Every libcrypto function the program calls.
#define ORLO_OPENSSL_FUNCTIONS(X)                                                                            \
    X(EVP_CIPHER_CTX_ctrl)                                                                                   \
    X(EVP_CIPHER_CTX_free)                                                                                   \
    X(EVP_CIPHER_CTX_new)                                                                                    \
    X(EVP_DecryptFinal_ex)                                                                                   \
    X(EVP_DecryptInit_ex)                                                                                    \
    X(EVP_DecryptUpdate)                                                                                     \
    X(EVP_EncryptFinal_ex)                                                                                   \
    X(EVP_EncryptInit_ex)                                                                                    \
    X(EVP_EncryptUpdate)                                                                                     \
    X(EVP_aes_256_gcm)                                                                                       \
    X(OPENSSL_cleanse)                                                                                       \
    X(RAND_bytes)

class OrloOpenSslLibrary {
public:
    struct Functions {
#define ORLO_OPENSSL_MEMBER(name) decltype(&::name) name = nullptr;
        ORLO_OPENSSL_FUNCTIONS(ORLO_OPENSSL_MEMBER)
#undef ORLO_OPENSSL_MEMBER
    };

    // Loads the library and resolves every function, once; true when all of them are there. Safe
    // from any thread.
    static bool load();
    // What was missing when load() failed.
    static QString errorString();
    // The resolved functions; only after load() returned true.
    static const Functions &functions();
};

#ifndef ORLO_OPENSSL_NO_REDIRECT
#define EVP_CIPHER_CTX_ctrl (OrloOpenSslLibrary::functions().EVP_CIPHER_CTX_ctrl)
#define EVP_CIPHER_CTX_free (OrloOpenSslLibrary::functions().EVP_CIPHER_CTX_free)
#define EVP_CIPHER_CTX_new (OrloOpenSslLibrary::functions().EVP_CIPHER_CTX_new)
#define EVP_DecryptFinal_ex (OrloOpenSslLibrary::functions().EVP_DecryptFinal_ex)
#define EVP_DecryptInit_ex (OrloOpenSslLibrary::functions().EVP_DecryptInit_ex)
#define EVP_DecryptUpdate (OrloOpenSslLibrary::functions().EVP_DecryptUpdate)
#define EVP_EncryptFinal_ex (OrloOpenSslLibrary::functions().EVP_EncryptFinal_ex)
#define EVP_EncryptInit_ex (OrloOpenSslLibrary::functions().EVP_EncryptInit_ex)
#define EVP_EncryptUpdate (OrloOpenSslLibrary::functions().EVP_EncryptUpdate)
#define EVP_aes_256_gcm (OrloOpenSslLibrary::functions().EVP_aes_256_gcm)
#define OPENSSL_cleanse (OrloOpenSslLibrary::functions().OPENSSL_cleanse)
#define RAND_bytes (OrloOpenSslLibrary::functions().RAND_bytes)
#endif
