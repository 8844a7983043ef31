// The city directory file: any bytes, searched for any province and city.

#include "calendar/citydirectory.h"
#include "fuzzinput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzInput input(data, size);
    const QString province = QString::fromUtf8(input.part());
    const QString city = QString::fromUtf8(input.part());
    const CityDirectorySearch search = SearchCityDirectory(ScratchFile(input.rest()), province, city);
    FUZZ_CHECK(search.status == CityDirectorySearch::Searched ||
               search.status == CityDirectorySearch::Malformed);
    FUZZ_CHECK(!search.found || search.status == CityDirectorySearch::Searched);
    FUZZ_CHECK(search.found || search.cityId.isEmpty());
    return 0;
}
