// What a user would see of a running program, for the start-up test under Wine:
//   llista_finestres                  each visible top-level window with a title, one per line:
//                                     title, tab, client width x height, tab, outer width x height,
//                                     tab, outer left,top
//   llista_finestres tecles TÍTOL T   brings the window TÍTOL to the front and types T into it
//                                     (ASCII; "\t" is Tab and "\n" is Enter)
//   llista_finestres captura F.bmp    saves the whole screen as a 24-bit BMP, to look at
//   llista_finestres clic X Y         clicks the left button at screen point X, Y
//   llista_finestres tanca TÍTOL      asks the window TÍTOL to close, as its close button would
// Exit code 3: no such window.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Finestra {
    HWND hwnd;
    std::wstring titol;
};

std::string utf8(const std::wstring& text) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string sortida(n > 0 ? n - 1 : 0, '\0');
    if (n > 1) WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, sortida.data(), n, nullptr, nullptr);
    return sortida;
}

BOOL CALLBACK afegir(HWND hwnd, LPARAM dades) {
    if (!IsWindowVisible(hwnd)) return TRUE;
    const int n = GetWindowTextLengthW(hwnd);
    if (n <= 0) return TRUE;
    std::wstring titol(static_cast<size_t>(n) + 1, L'\0');
    titol.resize(static_cast<size_t>(GetWindowTextW(hwnd, titol.data(), n + 1)));
    reinterpret_cast<std::vector<Finestra>*>(dades)->push_back({hwnd, titol});
    return TRUE;
}

std::vector<Finestra> finestres() {
    std::vector<Finestra> totes;
    EnumWindows(afegir, reinterpret_cast<LPARAM>(&totes));
    return totes;
}

void tecla(WORD vk, bool amunt) {
    INPUT entrada{};
    entrada.type = INPUT_KEYBOARD;
    entrada.ki.wVk = vk;
    entrada.ki.wScan = static_cast<WORD>(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC));
    entrada.ki.dwFlags = amunt ? KEYEVENTF_KEYUP : 0;
    SendInput(1, &entrada, sizeof(entrada));
    Sleep(20);
}

int clic(int x, int y) {
    if (!SetCursorPos(x, y)) return 1;
    Sleep(50);
    INPUT entrades[2]{};
    entrades[0].type = INPUT_MOUSE;
    entrades[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    entrades[1].type = INPUT_MOUSE;
    entrades[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    return SendInput(2, entrades, sizeof(INPUT)) == 2 ? 0 : 1;
}

// The screen as the user sees it, bottom-up 24-bit rows as BMP keeps them.
int captura(const wchar_t* fitxer) {
    const int amplada = GetSystemMetrics(SM_CXSCREEN);
    const int alcada = GetSystemMetrics(SM_CYSCREEN);
    HDC pantalla = GetDC(nullptr);
    HDC memoria = CreateCompatibleDC(pantalla);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = amplada;
    info.bmiHeader.biHeight = alcada;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP imatge = CreateDIBSection(memoria, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (imatge == nullptr) return 1;
    HGDIOBJ abans = SelectObject(memoria, imatge);
    BitBlt(memoria, 0, 0, amplada, alcada, pantalla, 0, 0, SRCCOPY);
    GdiFlush();
    const DWORD fila = static_cast<DWORD>((amplada * 3 + 3) & ~3);
    BITMAPFILEHEADER capcalera{};
    capcalera.bfType = 0x4D42;
    capcalera.bfOffBits = sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER);
    capcalera.bfSize = capcalera.bfOffBits + fila * static_cast<DWORD>(alcada);
    int codi = 1;
    if (FILE* f = _wfopen(fitxer, L"wb")) {
        std::fwrite(&capcalera, sizeof(capcalera), 1, f);
        std::fwrite(&info.bmiHeader, sizeof(info.bmiHeader), 1, f);
        std::fwrite(bits, fila, static_cast<size_t>(alcada), f);
        codi = std::fclose(f) == 0 ? 0 : 1;
    }
    SelectObject(memoria, abans);
    DeleteObject(imatge);
    DeleteDC(memoria);
    ReleaseDC(nullptr, pantalla);
    return codi;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc == 1) {
        for (const Finestra& f : finestres()) {
            RECT client{}, fora{};
            GetClientRect(f.hwnd, &client);
            GetWindowRect(f.hwnd, &fora);
            std::printf("%s\t%ldx%ld\t%ldx%ld\t%ld,%ld\n", utf8(f.titol).c_str(), client.right - client.left,
                        client.bottom - client.top, fora.right - fora.left, fora.bottom - fora.top, fora.left,
                        fora.top);
        }
        return 0;
    }
    if (argc == 4 && std::wstring(argv[1]) == L"tecles") {
        for (const Finestra& f : finestres()) {
            if (f.titol != argv[2]) continue;
            SetForegroundWindow(f.hwnd);
            SetFocus(f.hwnd);
            Sleep(300);
            const std::wstring text = argv[3];
            for (size_t i = 0; i < text.size(); ++i) {
                WORD vk = 0;
                bool majuscula = false;
                if (text[i] == L'\\' && i + 1 < text.size() && (text[i + 1] == L't' || text[i + 1] == L'n')) {
                    vk = text[++i] == L't' ? VK_TAB : VK_RETURN;
                } else {
                    const SHORT codi = VkKeyScanW(text[i]);
                    if (codi == -1) return 2;
                    vk = LOBYTE(codi);
                    majuscula = (HIBYTE(codi) & 1) != 0;
                }
                if (majuscula) tecla(VK_SHIFT, false);
                tecla(vk, false);
                tecla(vk, true);
                if (majuscula) tecla(VK_SHIFT, true);
            }
            return 0;
        }
        return 3;
    }
    if (argc == 3 && std::wstring(argv[1]) == L"captura") return captura(argv[2]);
    if (argc == 4 && std::wstring(argv[1]) == L"clic") return clic(_wtoi(argv[2]), _wtoi(argv[3]));
    if (argc == 3 && std::wstring(argv[1]) == L"tanca") {
        for (const Finestra& f : finestres()) {
            if (f.titol == argv[2]) return PostMessageW(f.hwnd, WM_CLOSE, 0, 0) ? 0 : 1;
        }
        return 3;
    }
    std::fputs("ús: llista_finestres [tecles TÍTOL TEXT | captura FITXER.bmp | clic X Y | tanca TÍTOL]\n", stderr);
    return 1;
}
