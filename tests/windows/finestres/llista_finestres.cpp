// What a user would see of a running program, for the start-up test under Wine:
//   llista_finestres                  each visible top-level window with a title, one per line:
//                                     title, tab, client width x height, tab, outer width x height,
//                                     tab, outer left,top
//   llista_finestres tecles TÍTOL T   brings the window TÍTOL to the front and types T into it
//                                     (ASCII; "\t" is Tab and "\n" is Enter)
//   llista_finestres captura F.bmp    saves the whole screen as a 24-bit BMP, to look at
//   llista_finestres clic X Y         clicks the left button at screen point X, Y
//   llista_finestres tanca TÍTOL      asks the window TÍTOL to close, as its close button would
//   llista_finestres icona F EXE      compares a window's icons as X keeps them (F: xprop's
//                                     numbers of _NET_WM_ICON) with the icon EXE carries
//                                     (IDI_ICON1) at their sizes, drawn on grey; prints each size
//                                     and exits 4 when one differs or there is none
//   llista_finestres drecera F.lnk    prints a shortcut's target, working folder, icon and
//                                     description, one "name, tab, value" line each
// Exit code 3: no such window.
#include <windows.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <algorithm>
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

// An icon as the screen shows it: drawn on grey into 32-bit pixels.
std::vector<DWORD> pixels_icona(HICON icona, int costat) {
    std::vector<DWORD> pixels;
    HDC pantalla = GetDC(nullptr);
    HDC memoria = CreateCompatibleDC(pantalla);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = costat;
    info.bmiHeader.biHeight = -costat;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP imatge = CreateDIBSection(memoria, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (imatge != nullptr) {
        HGDIOBJ abans = SelectObject(memoria, imatge);
        auto* p = static_cast<DWORD*>(bits);
        std::fill(p, p + costat * costat, 0x808080u);
        if (DrawIconEx(memoria, 0, 0, icona, costat, costat, 0, nullptr, DI_NORMAL)) {
            GdiFlush();
            for (int i = 0; i < costat * costat; ++i) pixels.push_back(p[i] & 0xffffffu);
        }
        SelectObject(memoria, abans);
        DeleteObject(imatge);
    }
    DeleteDC(memoria);
    ReleaseDC(nullptr, pantalla);
    return pixels;
}

// Each channel within 4 of the other: the window's icon went through Qt's conversion.
bool iguals(const std::vector<DWORD>& a, const std::vector<DWORD>& b) {
    if (a.empty() || a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        for (int despl = 0; despl < 24; despl += 8) {
            const int x = static_cast<int>((a[i] >> despl) & 0xff), y = static_cast<int>((b[i] >> despl) & 0xff);
            if (x - y > 4 || y - x > 4) return false;
        }
    }
    return true;
}

// The icons of a window as X keeps them (_NET_WM_ICON, which Wine fills from WM_SETICON;
// Wine 8 answers another process's WM_GETICON with none): width, height and ARGB pixels,
// again and again, as decimal numbers. Each against EXE's IDI_ICON1 of its size, both drawn
// on grey.
int icona(const wchar_t* fitxer, const wchar_t* executable) {
    std::vector<unsigned long> nombres;
    if (FILE* f = _wfopen(fitxer, L"r")) {
        unsigned long n = 0;
        while (std::fscanf(f, " %lu ,", &n) == 1) nombres.push_back(n);
        std::fclose(f);
    }
    HMODULE modul = LoadLibraryExW(executable, nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (modul == nullptr) {
        std::fputs("no s'ha pogut obrir el programa\n", stderr);
        return 4;
    }
    int codi = 0, icones = 0;
    for (size_t i = 0; i + 2 <= nombres.size();) {
        const int costat = static_cast<int>(nombres[i]);
        if (costat <= 0 || costat > 512 || nombres[i + 1] != nombres[i] ||
            i + 2 + static_cast<size_t>(costat * costat) > nombres.size()) {
            std::printf("icona il·legible a la posició %zu\n", i);
            codi = 4;
            break;
        }
        std::vector<DWORD> de_finestra;
        for (int k = 0; k < costat * costat; ++k) {
            const unsigned long argb = nombres[i + 2 + static_cast<size_t>(k)];
            const unsigned long alfa = argb >> 24;
            DWORD pixel = 0;
            for (int despl = 0; despl < 24; despl += 8) {
                const unsigned long c = (argb >> despl) & 0xff;
                pixel |= static_cast<DWORD>((c * alfa + 0x80 * (255 - alfa) + 127) / 255) << despl;
            }
            de_finestra.push_back(pixel);
        }
        i += 2 + static_cast<size_t>(costat * costat);
        ++icones;
        auto* del_programa =
            static_cast<HICON>(LoadImageW(modul, L"IDI_ICON1", IMAGE_ICON, costat, costat, LR_DEFAULTCOLOR));
        const bool igual = del_programa != nullptr && iguals(de_finestra, pixels_icona(del_programa, costat));
        std::printf("%dx%d %s\n", costat, costat, igual ? "igual que la del programa" : "diferent de la del programa");
        if (!igual) codi = 4;
        if (del_programa != nullptr) DestroyIcon(del_programa);
    }
    FreeLibrary(modul);
    if (icones == 0) {
        std::puts("cap icona");
        codi = 4;
    }
    return codi;
}

int drecera(const wchar_t* fitxer) {
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 1;
    int codi = 1;
    IShellLinkW* enllac = nullptr;
    if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                   reinterpret_cast<void**>(&enllac)))) {
        IPersistFile* persistent = nullptr;
        if (SUCCEEDED(enllac->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&persistent)))) {
            if (SUCCEEDED(persistent->Load(fitxer, STGM_READ))) {
                wchar_t text[MAX_PATH * 2] = {};
                int index = 0;
                enllac->GetPath(text, MAX_PATH * 2, nullptr, SLGP_RAWPATH);
                std::printf("destinacio\t%s\n", utf8(text).c_str());
                text[0] = L'\0';
                enllac->GetWorkingDirectory(text, MAX_PATH * 2);
                std::printf("carpeta\t%s\n", utf8(text).c_str());
                text[0] = L'\0';
                enllac->GetIconLocation(text, MAX_PATH * 2, &index);
                std::printf("icona\t%s,%d\n", utf8(text).c_str(), index);
                text[0] = L'\0';
                enllac->GetDescription(text, MAX_PATH * 2);
                std::printf("descripcio\t%s\n", utf8(text).c_str());
                codi = 0;
            }
            persistent->Release();
        }
        enllac->Release();
    }
    CoUninitialize();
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
    if (argc == 4 && std::wstring(argv[1]) == L"icona") return icona(argv[2], argv[3]);
    if (argc == 3 && std::wstring(argv[1]) == L"drecera") return drecera(argv[2]);
    std::fputs("ús: llista_finestres [tecles TÍTOL TEXT | captura FITXER.bmp | clic X Y | tanca TÍTOL | "
               "icona FITXER PROGRAMA.exe | drecera FITXER.lnk]\n",
               stderr);
    return 1;
}
