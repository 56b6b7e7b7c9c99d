// The default instance and the string table: what a program without windows needs of
// its resources (LoadStringW).
#include <algorithm>

#include "platform/internal_resources.h"

namespace ui {

namespace {

HINSTANCE defaultInstance = nullptr;

}  // namespace

void SetDefaultInstance(HINSTANCE instance) { defaultInstance = instance; }

// A null instance is the program's own module, as on the handheld.
const ResourceTable* InstanceOrDefault(HINSTANCE instance) { return instance != nullptr ? instance : defaultInstance; }

std::wstring LoadString(HINSTANCE instance, UINT id) {
    const ResourceTable* table = InstanceOrDefault(instance);
    if (table == nullptr || table->strings == nullptr) return std::wstring();
    for (int i = 0; i < table->stringCount; ++i)
        if (table->strings[i].id == id && table->strings[i].text != nullptr) return table->strings[i].text;
    return std::wstring();
}

int CopyOut(const std::wstring& text, LPWSTR buffer, int max) {
    if (buffer == nullptr || max <= 0) return 0;
    int count = std::min(int(text.size()), max - 1);
    std::copy(text.begin(), text.begin() + count, buffer);
    buffer[count] = L'\0';
    return count;
}

}  // namespace ui

int LoadStringW(HINSTANCE instance, UINT id, LPWSTR buffer, int bufferMax) {
    return ui::CopyOut(ui::LoadString(instance, id), buffer, bufferMax);
}
