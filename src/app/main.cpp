#include <cstdio>

int main()
{
    std::puts("Lumaro: the libraries are built; the application windows are not built yet.");
    return 0;
}
