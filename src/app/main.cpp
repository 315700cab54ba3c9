#include "app/StartUp.h"

// The platform entry passes control to qMain, as Qt's Windows entry point does there.
int main(int argc, char *argv[])
{
    return qMain(argc, argv);
}
