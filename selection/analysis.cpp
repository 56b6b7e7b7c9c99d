// Placeholder: replaced by the real code.
#include "selection/analysis.h"

std::shared_ptr<SendList> RunAnalysis(HWND) { return nullptr; }
INT_PTR AnalysisDialogProc(HWND, UINT, WPARAM, LPARAM) { return 0; }
