#include <gtest/gtest.h>

#include "batch/json_text.h"

namespace veltrana::batch {
namespace {

TEST(JsonString, EscapesAndKeepsTextValid) {
    const std::pair<std::string, std::string> cases[] = {
        {"plain/a.3ds", "\"plain/a.3ds\""},
        {"say \"hi\"\\", "\"say \\\"hi\\\"\\\\\""},
        {"tab\tline\nend\r", "\"tab\\tline\\nend\\r\""},
        {std::string("nul\0x\x1f", 6), "\"nul\\u0000x\\u001f\""},
        {"caf\xC3\xA9", "\"caf\xC3\xA9\""},              // UTF-8 stays
        {"bad\xFF", "\"bad\xEF\xBF\xBD\""},              // a stray byte becomes U+FFFD
        {"cut\xE2\x82", "\"cut\xEF\xBF\xBD\xEF\xBF\xBD\""},  // a sequence cut off at the end
        {"long\xC0\xAF", "\"long\xEF\xBF\xBD\xEF\xBF\xBD\""},  // an overlong form
        {"sur\xED\xA0\x80", "\"sur\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},  // a surrogate
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(json_string(text), expected);
}

}  // namespace
}  // namespace veltrana::batch
