/*
 * Checks that a weather record starts empty and that access by index, the named members and the
 * name table agree on one order.
 */
#include "core/weatherrecord.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

TEST(WeatherRecord, NewRecordIsEmptyAndFieldsAreInOrder)
{
    const WeatherRecord record;
    for (std::size_t i = 0; i < WeatherRecord::kFieldCount; ++i)
        EXPECT_TRUE(record.field(i).isEmpty()) << i;

    // Writing through the index reaches the named member, and names are distinct.
    WeatherRecord filled;
    std::set<std::string> names;
    for (std::size_t i = 0; i < WeatherRecord::kFieldCount; ++i) {
        // Each field holds its own index as text, so a member moved out of place shows a wrong
        // number below.
        filled.field(i) = QString::number(i);
        names.insert(WeatherRecord::kFieldNames[i]);
    }
    EXPECT_EQ(names.size(), WeatherRecord::kFieldCount);
    EXPECT_EQ(filled.year, u"0");
    EXPECT_EQ(filled.lunarDay, u"4");
    EXPECT_EQ(filled.spare7, u"7");
    EXPECT_EQ(filled.city, u"10");
    EXPECT_EQ(filled.iconCode, u"13");
    EXPECT_EQ(filled.airQuality, u"16");
    EXPECT_EQ(std::string(WeatherRecord::kFieldNames[16]), "airQuality");
    // Index 16 is the last field.
    EXPECT_THROW(filled.field(17), std::out_of_range);
}

} // namespace
