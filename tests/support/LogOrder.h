// Checks that texts appear in a log in the order given.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vun2test {

inline void ExpectInOrder(std::string const& log, std::vector<std::string> const& texts)
{
    std::size_t from = 0;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        std::size_t const at = log.find(texts[i], from);
        ASSERT_NE(at, std::string::npos) << "text " << i << " missing or out of order\n" << log;
        from = at + texts[i].size();
    }
}

}  // namespace vun2test
