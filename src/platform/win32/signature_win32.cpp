// Authenticode: whether the system trusts a program file's signature, and who signed it, both
// read through one open handle of the file. wintrust, crypt32 and imagehlp are loaded at first
// use (late_bound.h): only a loader download asks.
#include "platform/win32/platform_win32.h"

#include <cstddef>
#include <vector>

#include "platform/win32/late_bound.h"
#include "platform/win32/scoped_win32.h"
#include "platform/x509_name.h"

namespace dorvex {

namespace {

// WinVerifyTrust with the generic Authenticode policy: no user interface, no revocation check
// (which would go to the network, and wait on it, at every start).
SignatureInfo::Status Verify(HANDLE handle, const std::wstring& path) {
    WINTRUST_FILE_INFO file{};
    file.cbStruct = sizeof file;
    file.pcwszFilePath = path.c_str(); // names the file; its bytes come through the handle
    file.hFile = handle;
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

// The signer's organisation and common name, each read whole from the certificate's subject
// by our own reader. NB: not the system's decoder: Wine's X509_UNICODE_NAME gives lengths that
// do not match the strings (measured), and CertGetNameString stops at a NUL inside a name.
void ReadSubject(PCCERT_CONTEXT cert, SignatureInfo& info) {
    const CERT_NAME_BLOB& subject = cert->pCertInfo->Subject;
    const x509::SubjectNames names = x509::ReadSubjectNames(
        std::string_view(reinterpret_cast<const char*>(subject.pbData), subject.cbData));
    info.organization = names.organization;
    info.commonName = names.commonName;
}

// The signer of the signature embedded in the open file, read through its handle.
void ReadSigner(HANDLE handle, SignatureInfo& info) {
    ::DWORD length = 0;
    late::ImageGetCertificateData(handle, 0, nullptr, &length);
    if (length < sizeof(WIN_CERTIFICATE) || length > (16u << 20))
        return;
    std::vector<char> raw(length);
    auto* certificate = reinterpret_cast<WIN_CERTIFICATE*>(raw.data());
    if (!late::ImageGetCertificateData(handle, 0, certificate, &length) ||
        certificate->dwLength > length ||
        certificate->dwLength <= offsetof(WIN_CERTIFICATE, bCertificate))
        return;
    CRYPT_DATA_BLOB blob{certificate->dwLength - ::DWORD(offsetof(WIN_CERTIFICATE, bCertificate)),
                         certificate->bCertificate};
    ::DWORD encoding = 0, contentType = 0, formatType = 0;
    HCERTSTORE rawStore = nullptr;
    HCRYPTMSG rawMsg = nullptr;
    if (!late::CryptQueryObject(CERT_QUERY_OBJECT_BLOB, &blob, CERT_QUERY_CONTENT_FLAG_PKCS7_SIGNED,
                                CERT_QUERY_FORMAT_FLAG_BINARY, 0, &encoding, &contentType,
                                &formatType, &rawStore, &rawMsg, nullptr))
        return;
    const win::CertStore store(rawStore);
    const win::CryptMsg msg(rawMsg);
    ::DWORD size = 0;
    if (!late::CryptMsgGetParam(msg.get(), CMSG_SIGNER_INFO_PARAM, 0, nullptr, &size) || !size)
        return;
    std::vector<char> buffer(size);
    if (!late::CryptMsgGetParam(msg.get(), CMSG_SIGNER_INFO_PARAM, 0, buffer.data(), &size))
        return;
    const auto* signer = reinterpret_cast<const CMSG_SIGNER_INFO*>(buffer.data());
    CERT_INFO wanted{};
    wanted.Issuer = signer->Issuer;
    wanted.SerialNumber = signer->SerialNumber;
    const win::CertContext cert(late::CertFindCertificateInStore(
        store.get(), encoding, 0, CERT_FIND_SUBJECT_CERT, &wanted, nullptr));
    if (cert)
        ReadSubject(cert.get(), info);
}

} // namespace

SignatureInfo SignatureOf(HANDLE file, const std::wstring& path) {
    SignatureInfo info;
    info.status = Verify(file, path);
    if (info.status != SignatureInfo::Status::Unsigned)
        ReadSigner(file, info);
    return info;
}

SignatureInfo Win32Platform::OwnSignature() {
    wchar_t buf[MAX_PATH];
    const ::DWORD n = GetModuleFileNameW(nullptr, buf, MAX_PATH);
    if (n == 0 || n >= MAX_PATH)
        return {}; // unreadable: a build made signed then trusts no download
    win::FileHandle self(CreateFileW(buf, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!self)
        return {};
    return SignatureOf(self.get(), std::wstring(buf, n));
}

bool Win32Platform::BuiltSigned() {
    return DORVEX_BUILT_SIGNED != 0;
}

} // namespace dorvex
