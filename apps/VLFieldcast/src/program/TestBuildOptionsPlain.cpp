/*
 * Plain build: no state, no options taken, and AfterStart does nothing.
 */
#include "TestBuildOptions.h"

struct CTestBuildOptions::SState {};

CTestBuildOptions::CTestBuildOptions(int&, char**) {}

CTestBuildOptions::~CTestBuildOptions() = default;

void CTestBuildOptions::AfterStart() const {}
