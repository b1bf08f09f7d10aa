// The records every level shares.
#pragma once
