#include "app/run.hpp"

int main()
{
    nomari::app::run();
}
