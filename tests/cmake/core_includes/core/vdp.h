// A chip of the core.
#pragma once
