// What the core offers a program.
#pragma once
