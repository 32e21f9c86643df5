// velnarod.exe carries what Windows reads before the program runs: the
// manifest (UTF-8 code page, per-monitor DPI awareness, common controls 6),
// its icon for Explorer and the taskbar, and its version.

#include <algorithm>
#include <string>

#include <gtest/gtest.h>
#include <windows.h>

namespace {

class WindowsResourcesTest : public testing::Test {
protected:
    void SetUp() override {
        // The build gives the path with forward slashes; the loader wants backslashes.
        std::wstring path = VELNAROD_EXE;
        std::replace(path.begin(), path.end(), L'/', L'\\');
        module_ = LoadLibraryExW(path.c_str(), nullptr,
                                 LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
        ASSERT_NE(module_, nullptr) << "cannot open velnarod.exe: " << GetLastError();
    }
    void TearDown() override {
        if (module_ != nullptr) {
            FreeLibrary(module_);
        }
    }

    // The bytes of one resource, or nothing when it is missing. Types and
    // names are numbers; the RT_ names are narrow strings without UNICODE.
    template <typename Type, typename Name>
    std::string resource(Type type, Name name) const {
        HRSRC found = FindResourceW(module_, MAKEINTRESOURCEW(reinterpret_cast<ULONG_PTR>(name)),
                                    MAKEINTRESOURCEW(reinterpret_cast<ULONG_PTR>(type)));
        if (found == nullptr) {
            return {};
        }
        const auto* bytes = static_cast<const char*>(LockResource(LoadResource(module_, found)));
        return std::string(bytes, SizeofResource(module_, found));
    }

    HMODULE module_ = nullptr;
};

}  // namespace

TEST_F(WindowsResourcesTest, ManifestAsksForUtf8PerMonitorDpiAndCommonControlsSix) {
    const std::string manifest = resource(RT_MANIFEST, CREATEPROCESS_MANIFEST_RESOURCE_ID);
    ASSERT_FALSE(manifest.empty());
    for (const char* part :
         {">UTF-8</activeCodePage>", ">PerMonitorV2</dpiAwareness>", ">true/pm</dpiAware>",
          R"(name="Microsoft.Windows.Common-Controls" version="6.0.0.0")",
          R"(level="asInvoker")"}) {
        EXPECT_NE(manifest.find(part), std::string::npos) << part << "\n" << manifest;
    }
}

TEST_F(WindowsResourcesTest, IconAndVersionArePresent) {
    // A group icon header is 6 bytes plus 14 for each size it offers.
    const std::string icon = resource(RT_GROUP_ICON, MAKEINTRESOURCEW(1));
    ASSERT_GE(icon.size(), 20u);
    EXPECT_GE(static_cast<unsigned char>(icon[4]), 1u);

    HICON loaded = LoadIconW(module_, MAKEINTRESOURCEW(1));
    EXPECT_NE(loaded, nullptr);

    const std::string version = resource(RT_VERSION, MAKEINTRESOURCEW(VS_VERSION_INFO));
    const std::wstring wide(reinterpret_cast<const wchar_t*>(version.data()),
                            version.size() / sizeof(wchar_t));
    EXPECT_NE(wide.find(L"" VELNAROD_VERSION), std::wstring::npos);
    EXPECT_NE(wide.find(L"velnarod.exe"), std::wstring::npos);
}
