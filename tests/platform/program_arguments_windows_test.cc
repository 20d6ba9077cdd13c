// The command line on Windows: read again in UTF-16 and handed to the driver in UTF-8, with "\"
// between the names of a path written "/". A child run of this test program with such an
// argument checks what ProgramArguments makes of it; libraries loaded at run time by name.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <string>

#include "platform/program_arguments.h"
#include "platform/shared_library.h"
#include "support/temp_dir.h"

namespace korvex::platform {
namespace {

constexpr const char* STEP_VARIABLE = "KORVEX_ARGUMENTS_STEP";

// In the child only: the last argument arrives as UTF-8 with "/" between its names; a file
// named by the variable tells the parent that the check ran and held.
TEST(WindowsArgumentsStep, ArriveInUtf8) {
  const char* marker = std::getenv(STEP_VARIABLE);
  if (marker == nullptr) GTEST_SKIP() << "run by WindowsArguments.ArriveInUtf8 as its child";
  ProgramArguments arguments(__argc, __argv);
  ASSERT_GE(arguments.count(), 2);
  EXPECT_EQ(arguments.values()[arguments.count()], nullptr);
  EXPECT_EQ(std::string(arguments.values()[arguments.count() - 1]),
            "Gr\xC3\xBC\xC3\x9F"
            "e/sub dir/\xF0\x9F\x98\x80.L01");
  if (!HasFailure()) support::write_file(marker, "held");
}

TEST(WindowsArguments, ArriveInUtf8) {
  support::TempDir dir;
  const std::string marker = dir.file("held");
  ASSERT_TRUE(SetEnvironmentVariableA(STEP_VARIABLE, marker.c_str()));
  wchar_t self[MAX_PATH];
  ASSERT_GT(GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
  std::wstring command = L"\"" + std::wstring(self) +
                         L"\" --gtest_filter=WindowsArgumentsStep.* "
                         L"\"Gr\u00FC\u00DFe\\sub dir\\\U0001F600.L01\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION child{};
  const BOOL started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                      nullptr, &startup, &child);
  SetEnvironmentVariableA(STEP_VARIABLE, nullptr);
  ASSERT_TRUE(started) << GetLastError();
  ASSERT_EQ(WaitForSingleObject(child.hProcess, 60000), WAIT_OBJECT_0);
  DWORD code = 1;
  GetExitCodeProcess(child.hProcess, &code);
  CloseHandle(child.hThread);
  CloseHandle(child.hProcess);
  EXPECT_EQ(code, 0u);
  EXPECT_EQ(support::read_file(marker), "held") << "the child's check ran and held";
}

TEST(WindowsSharedLibrary, OpensByNameAndFindsItsFunctions) {
  const std::optional<SharedLibrary> kernel = SharedLibrary::open("kernel32.dll");
  ASSERT_TRUE(kernel);
  using Length = int(WINAPI*)(const char*);
  const auto length = reinterpret_cast<Length>(kernel->symbol("lstrlenA"));
  ASSERT_NE(length, nullptr);
  EXPECT_EQ(length("recovery"), 8);
  EXPECT_EQ(kernel->symbol("korvex_no_such_function"), nullptr);
  EXPECT_FALSE(SharedLibrary::open("korvex-not-installed.dll"));
}

}  // namespace
}  // namespace korvex::platform
