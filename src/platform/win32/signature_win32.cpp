// Authenticode: whether the system trusts a program file's signature, and who signed it.
// wintrust and crypt32 are loaded at first use (late_bound.h): only a loader download asks.
#include "platform/win32/platform_win32.h"

#include <vector>

#include "platform/win32/late_bound.h"
#include "platform/win32/scoped_win32.h"

namespace dorvex {

namespace {

// WinVerifyTrust with the generic Authenticode policy: no user interface, no revocation check
// (which would go to the network, and wait on it, at every start).
SignatureInfo::Status Verify(const std::wstring& path) {
    WINTRUST_FILE_INFO file{};
    file.cbStruct = sizeof file;
    file.pcwszFilePath = path.c_str();
    WINTRUST_DATA data{};
    data.cbStruct = sizeof data;
    data.dwUIChoice = WTD_UI_NONE;
    data.fdwRevocationChecks = WTD_REVOKE_NONE;
    data.dwUnionChoice = WTD_CHOICE_FILE;
    data.pFile = &file;
    data.dwStateAction = WTD_STATEACTION_VERIFY;
    data.dwProvFlags = WTD_REVOCATION_CHECK_NONE | WTD_CACHE_ONLY_URL_RETRIEVAL;
    GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    const LONG result =
        late::WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
    data.dwStateAction = WTD_STATEACTION_CLOSE;
    late::WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
    if (result == ERROR_SUCCESS)
        return SignatureInfo::Status::Trusted;
    if (result == LONG(TRUST_E_NOSIGNATURE) || result == LONG(TRUST_E_SUBJECT_FORM_UNKNOWN))
        return SignatureInfo::Status::Unsigned;
    return SignatureInfo::Status::Refused;
}

std::string NameAttribute(PCCERT_CONTEXT cert, const char* oid) {
    wchar_t name[256] = {};
    const ::DWORD n = late::CertGetNameStringW(cert, CERT_NAME_ATTR_TYPE, 0, const_cast<char*>(oid),
                                               name, ARRAYSIZE(name));
    return n > 1 ? Narrow(name) : std::string();
}

// The signer's organisation and common name, from the signature embedded in the file; empty
// where there is none to read.
std::string SignerSubject(const std::wstring& path) {
    ::DWORD encoding = 0, contentType = 0, formatType = 0;
    HCERTSTORE rawStore = nullptr;
    HCRYPTMSG rawMsg = nullptr;
    if (!late::CryptQueryObject(CERT_QUERY_OBJECT_FILE, path.c_str(),
                                CERT_QUERY_CONTENT_FLAG_PKCS7_SIGNED_EMBED,
                                CERT_QUERY_FORMAT_FLAG_BINARY, 0, &encoding, &contentType,
                                &formatType, &rawStore, &rawMsg, nullptr))
        return {};
    const win::CertStore store(rawStore);
    const win::CryptMsg msg(rawMsg);
    ::DWORD size = 0;
    if (!late::CryptMsgGetParam(msg.get(), CMSG_SIGNER_INFO_PARAM, 0, nullptr, &size) || !size)
        return {};
    std::vector<char> buffer(size);
    if (!late::CryptMsgGetParam(msg.get(), CMSG_SIGNER_INFO_PARAM, 0, buffer.data(), &size))
        return {};
    const auto* signer = reinterpret_cast<const CMSG_SIGNER_INFO*>(buffer.data());
    CERT_INFO wanted{};
    wanted.Issuer = signer->Issuer;
    wanted.SerialNumber = signer->SerialNumber;
    const win::CertContext cert(late::CertFindCertificateInStore(
        store.get(), encoding, 0, CERT_FIND_SUBJECT_CERT, &wanted, nullptr));
    if (!cert)
        return {};
    return NameAttribute(cert.get(), szOID_ORGANIZATION_NAME) + "/" +
           NameAttribute(cert.get(), szOID_COMMON_NAME);
}

} // namespace

SignatureInfo Win32Platform::FileSignature(const std::string& path) {
    const std::wstring w = Widen(path);
    SignatureInfo info;
    info.status = Verify(w);
    if (info.status != SignatureInfo::Status::Unsigned)
        info.subject = SignerSubject(w);
    return info;
}

SignatureInfo Win32Platform::OwnSignature() {
    wchar_t buf[MAX_PATH];
    const ::DWORD n = GetModuleFileNameW(nullptr, buf, MAX_PATH);
    if (n == 0 || n >= MAX_PATH)
        return {};
    return FileSignature(Narrow(std::wstring(buf, n)));
}

} // namespace dorvex
