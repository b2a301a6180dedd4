// The organisation (O) and common name (CN) of a certificate's subject, read from its DER
// encoding (an X.501 Name) without the system's decoder. Every length comes from the data and is
// checked before it is used. Each value is taken whole, as the certificate holds it: a NUL
// inside stays in the text, so that a name can never read as a shorter one.
#pragma once

#include <string>
#include <string_view>

namespace dorvex::x509 {

struct SubjectNames {
    // UTF-8; empty where the subject has no such attribute, more than one, or one whose string
    // type is not a text type certificates use.
    std::string organization, commonName;
    bool operator==(const SubjectNames&) const = default;
};

// Nothing at all (both empty) for data that is not a well-formed Name.
SubjectNames ReadSubjectNames(std::string_view der);

} // namespace dorvex::x509
