/*
 * Builds a self-signed ECDSA certificate and key for loopback TLS and returns both as PEM text.
 * Every OpenSSL object is owned by a unique_ptr with the matching free function, so require() can
 * throw at any step without leaking. The certificate is its own issuer and a CA, so a client can
 * trust it directly.
 */
#include "loopback_http_server.hpp"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>
#include <stdexcept>

namespace nomari::test {

namespace {

// Takes the OpenSSL free function as a template argument, giving one deleter type per object kind.
template<auto free_function>
struct OpenSslDeleter {
    template<typename T>
    void operator()(T* pointer) const { free_function(pointer); }
};

using KeyPointer = std::unique_ptr<EVP_PKEY, OpenSslDeleter<EVP_PKEY_free>>;
using CertificatePointer = std::unique_ptr<X509, OpenSslDeleter<X509_free>>;
using BioPointer = std::unique_ptr<BIO, OpenSslDeleter<BIO_free_all>>;
using ExtensionPointer = std::unique_ptr<X509_EXTENSION, OpenSslDeleter<X509_EXTENSION_free>>;

void require(bool condition, char const* what)
{
    if (!condition)
        throw std::runtime_error(std::string("making the test certificate failed: ") + what);
}

void add_extension(X509* certificate, int nid, char const* value)
{
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    // Issuer and subject are both this certificate, so "hash" derives the key identifier from its
    // own public key.
    X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
    ExtensionPointer extension(X509V3_EXT_conf_nid(nullptr, &context, nid, value));
    require(extension != nullptr, "extension");
    require(X509_add_ext(certificate, extension.get(), -1) == 1, "add extension");
}

std::string bio_text(BIO* bio)
{
    char* data = nullptr;
    // Memory BIO data is not NUL-terminated, so the returned length bounds the copy.
    long length = BIO_get_mem_data(bio, &data);
    return std::string(data, static_cast<std::size_t>(length));
}

}

TlsIdentity make_loopback_tls_identity()
{
    KeyPointer key(EVP_EC_gen("P-256"));
    require(key != nullptr, "key");

    CertificatePointer certificate(X509_new());
    require(certificate != nullptr, "certificate");
    // The value is zero-based: 2 means X.509 version 3, needed for extensions.
    X509_set_version(certificate.get(), 2);
    // A random serial: clients that cache certificates by issuer and serial
    // must not mix up the identities of two test runs.
    unsigned char serial_bytes[8];
    require(RAND_bytes(serial_bytes, sizeof serial_bytes) == 1, "serial");
    // Clearing the top bit keeps the serial a positive ASN.1 integer.
    serial_bytes[0] &= 0x7f;
    std::unique_ptr<BIGNUM, OpenSslDeleter<BN_free>> serial(BN_bin2bn(serial_bytes, sizeof serial_bytes, nullptr));
    require(BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(certificate.get())) != nullptr, "serial");
    // Starting an hour in the past still fits a client whose clock runs slightly behind.
    X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 86400);
    require(X509_set_pubkey(certificate.get(), key.get()) == 1, "public key");

    X509_NAME* name = X509_get_subject_name(certificate.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<unsigned char const*>("127.0.0.1"), -1, -1, 0);
    // Issuer equal to subject makes the certificate self-issued.
    require(X509_set_issuer_name(certificate.get(), name) == 1, "issuer");
    // CA:TRUE lets clients accept it as a trust anchor.
    add_extension(certificate.get(), NID_basic_constraints, "critical,CA:TRUE");
    add_extension(certificate.get(), NID_subject_key_identifier, "hash");
    // Clients match the host against these names.
    add_extension(certificate.get(), NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
    require(X509_sign(certificate.get(), key.get(), EVP_sha256()) > 0, "signature");

    BioPointer certificate_bio(BIO_new(BIO_s_mem()));
    BioPointer key_bio(BIO_new(BIO_s_mem()));
    require(PEM_write_bio_X509(certificate_bio.get(), certificate.get()) == 1, "certificate PEM");
    // The null cipher writes the key unencrypted.
    require(PEM_write_bio_PrivateKey(key_bio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) == 1, "key PEM");
    return TlsIdentity { bio_text(certificate_bio.get()), bio_text(key_bio.get()) };
}

}
