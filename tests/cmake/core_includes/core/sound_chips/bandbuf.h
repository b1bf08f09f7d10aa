// A chip of the core, reached by its bare name.
#pragma once
