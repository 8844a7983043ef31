// The city directory file: any bytes, searched for any province and city.

#include "fuzzinput.h"
#include "places/citydirectory.h"

// The input is the province, a NUL, the city, a NUL, then the directory file.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzInput input(data, size);
    const QString province = QString::fromUtf8(input.part());
    const QString city = QString::fromUtf8(input.part());
    const CityDirectorySearch search = FindCityID(ScratchFile(input.rest()), province, city);
    // ScratchFile has just written the file or aborted, so a status other than these two is a
    // finding.
    FUZZ_CHECK(search.status == CityDirectorySearch::Status::Searched ||
               search.status == CityDirectorySearch::Status::Malformed);
    FUZZ_CHECK(!search.found || search.status == CityDirectorySearch::Status::Searched);
    FUZZ_CHECK(search.found || search.cityId.isEmpty());
    return 0;
}
