// SPDX-License-Identifier: GPL-3.0-or-later
// Makes a test CA trusted the way Windows trusts a CA: added to the current
// user's Root certificate store, for the Wine checks that point the test
// variant of the program at a release served by tests/release_server:
//
//     trust_test_ca.exe CA.pem
//
// Exits 0 once the store holds the certificate, else 1 with the reason on
// standard error. Qt's Schannel backend, as Qt 6.4 has it, leaves the CA
// certificates of a QSslConfiguration out of its chain check under Wine
// (the handshake ends "The issuer certificate could not be found"); the
// Root store is what Schannel and crypt32 build the chain against. Wine's
// own certutil.exe only stands in for the real one and adds nothing, hence
// this helper. (On Windows itself, adding to the user's Root store asks the
// person first; under Wine nothing asks.)
#include <windows.h>
#include <wincrypt.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: trust_test_ca.exe CA.pem\n", stderr);
        return 2;
    }
    std::ifstream file(argv[1], std::ios::binary);
    const std::string pem{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    DWORD size = 0;
    if (pem.empty()
        || !CryptStringToBinaryA(pem.c_str(), 0, CRYPT_STRING_BASE64HEADER, nullptr, &size, nullptr, nullptr)) {
        std::fprintf(stderr, "trust_test_ca: no PEM certificate in %s\n", argv[1]);
        return 1;
    }
    std::vector<BYTE> der(size);
    if (!CryptStringToBinaryA(pem.c_str(), 0, CRYPT_STRING_BASE64HEADER, der.data(), &size, nullptr, nullptr)) {
        std::fprintf(stderr, "trust_test_ca: %s could not be decoded\n", argv[1]);
        return 1;
    }
    HCERTSTORE root = CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, L"Root");
    if (!root) {
        std::fprintf(stderr, "trust_test_ca: the user's Root store did not open: error %lu\n", GetLastError());
        return 1;
    }
    const bool added = CertAddEncodedCertificateToStore(root, X509_ASN_ENCODING, der.data(), size,
                                                        CERT_STORE_ADD_REPLACE_EXISTING, nullptr);
    const DWORD error = GetLastError();
    CertCloseStore(root, 0);
    if (!added) {
        std::fprintf(stderr, "trust_test_ca: the certificate was not added: error %lu\n", error);
        return 1;
    }
    return 0;
}
