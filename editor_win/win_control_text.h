// The banner texts of the Windows panels (the VST2 editor and the AAX editor
// of the Windows builds): one function, so both panels say the same.
#pragma once

// The banner text of control 0 ... 8 at control value f (0 ... 99); `press`
// picks the texts made for a left press on the control. Empty for others.
void kd19_win_control_text(int parameter, float f, bool press, char* out, int size);
