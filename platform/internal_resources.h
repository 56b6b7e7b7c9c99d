// The resource table as the core half of the layer holds it: the default instance (the
// program's own table) and the string table. The window half adds the dialog templates
// and pictures (ui_resources.cpp). Only files of the layer include this.
#pragma once

#include <string>

#include "platform/resources.h"

namespace ui {

// A null instance is the program's own table, set once as the process starts.
const ResourceTable* InstanceOrDefault(HINSTANCE instance);
void SetDefaultInstance(HINSTANCE instance);
// The string with that id, empty when the table has none.
std::wstring LoadString(HINSTANCE instance, UINT id);
// Copies at most max - 1 characters and a terminator; returns the characters copied.
int CopyOut(const std::wstring& text, LPWSTR buffer, int max);

}  // namespace ui
