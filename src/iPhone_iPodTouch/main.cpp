/*
 * Passes the arguments and CreateGameObject to GameAppMain, exiting with its result.
 */
#include "GameAppDelegate.h"

int main(int argc, char** argv)
{
    return GameAppMain(argc, argv, CreateGameObject);
}
