// SHLoadDIBitmap: a BMP file of the device as a bitmap, through COREDLL's
// LoadImageW, which reads and checks the file.

#include <aygshell.h>

extern "C" {

HBITMAP SHLoadDIBitmap(LPCWSTR szFileName)
{
    return (HBITMAP)LoadImageW(nullptr, szFileName, IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE);
}

}  // extern "C"
