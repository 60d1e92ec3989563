// How a shared helper reports what went wrong: a failure of the running test,
// or, in the benchmarks (built with VUN2TEST_WITHOUT_GTEST), which have no test
// to fail, a stop with the message.
#pragma once

#include <string>

#ifdef VUN2TEST_WITHOUT_GTEST
#include <cstdio>
#include <cstdlib>
#else
#include <gtest/gtest.h>
#endif

namespace vun2test {

inline void SupportFailure(std::string const& what)
{
#ifdef VUN2TEST_WITHOUT_GTEST
    std::fprintf(stderr, "%s\n", what.c_str());
    std::abort();
#else
    ADD_FAILURE() << what;
#endif
}

}  // namespace vun2test
