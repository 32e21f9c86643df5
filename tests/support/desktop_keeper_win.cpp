// Holds wine's desktop open for a whole test session. Every program that
// makes a window, even Qt's hidden one behind its event loop, needs the
// desktop; when no program holds it, wine closes it, and the next program
// starts it again (seconds each time) and leaves its process behind on the
// test's output pipes. Started once before the tests, ended with the prefix.

#include <windows.h>

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    WNDCLASSW type{};
    type.lpfnWndProc = DefWindowProcW;
    type.hInstance = instance;
    type.lpszClassName = L"VelnarodDesktopKeeper";
    RegisterClassW(&type);
    CreateWindowExW(0, type.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance,
                    nullptr);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        DispatchMessageW(&message);
    }
    return 0;
}
