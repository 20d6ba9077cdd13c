// Libraries loaded at run time: a library the loader finds, its functions by name, none for a
// name it lacks, and none for a library that does not exist.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/shared_library.h"

namespace korvex::platform {
namespace {

TEST(SharedLibrary, OpensByNameAndFindsItsFunctions) {
  const std::optional<SharedLibrary> c = SharedLibrary::open("libc.so.6");
  ASSERT_TRUE(c);
  using Length = std::size_t (*)(const char*);
  const auto length = reinterpret_cast<Length>(c->symbol("strlen"));
  ASSERT_NE(length, nullptr);
  EXPECT_EQ(length("recovery"), 8u);
  EXPECT_EQ(c->symbol("korvex_no_such_function"), nullptr);
}

TEST(SharedLibrary, ALibraryThatIsNotThereIsNone) {
  EXPECT_FALSE(SharedLibrary::open("libkorvex-not-installed.so.9"));
  // Not there is not a lack of memory: the run that lacks memory says so instead.
  SharedLibrary::Failure failure = SharedLibrary::Failure::NO_MEMORY;
  EXPECT_FALSE(SharedLibrary::open("libkorvex-not-installed.so.9", &failure));
  EXPECT_EQ(failure, SharedLibrary::Failure::NOT_LOADABLE);
}

}  // namespace
}  // namespace korvex::platform
