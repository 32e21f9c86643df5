#include "platform/spawn_win.h"

#include "platform/text_win.h"

#include <algorithm>
#include <cwctype>

namespace velnarod::platform {

std::wstring environmentBlock(const std::vector<std::string>& entries) {
    std::vector<std::wstring> wide;
    for (const std::string& entry : entries) {
        wide.push_back(widen(entry));
    }
    auto upperName = [](const std::wstring& e) {
        std::wstring name = e.substr(0, e.find(L'='));
        std::ranges::transform(name, name.begin(), [](wchar_t c) { return std::towupper(c); });
        return name;
    };
    std::ranges::stable_sort(wide, {}, upperName);
    std::wstring block;
    for (const std::wstring& e : wide) {
        block += e;
        block.push_back(L'\0');
    }
    block.push_back(L'\0');
    return block;
}

}  // namespace velnarod::platform
