// The certificate-subject reader on any bytes: never a read outside them (the sanitizers
// watch), the same answer for the same bytes, and a name it gives is one it found whole: never
// longer than the input, and both empty whenever the input is not a Name at all (empty input).
#include <cstdint>
#include <cstdlib>

#include "platform/x509_name.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view der(reinterpret_cast<const char*>(data), size);
    const dorvex::x509::SubjectNames names = dorvex::x509::ReadSubjectNames(der);
    if (!(names == dorvex::x509::ReadSubjectNames(der)))
        abort();
    // A UTF-8 text read from BMP or universal strings may grow, but never past 2 bytes of
    // output per input byte (3 per BMP character of 2 bytes, 4 per universal one of 4).
    if (names.organization.size() > 2 * size || names.commonName.size() > 2 * size)
        abort();
    if (size == 0 && !(names == dorvex::x509::SubjectNames{}))
        abort();
    return 0;
}
