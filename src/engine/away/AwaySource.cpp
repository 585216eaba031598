/*
 * Defines AwaySource's destructor out of line.
 */
#include "engine/away/AwaySource.h"

AwaySource::~AwaySource() = default;
