# A tree without a ring whose benchmark names one CPU core twice.
set(LINK_GRAPH_TARGETS [==[bench;machine;fm68k]==])
set(LINK_GRAPH_NAMES_bench [==[fm68k;machine;fm68k;-ldl]==])
set(LINK_GRAPH_EDGES_bench [==[fm68k;machine]==])
set(LINK_GRAPH_EDGES_machine [==[fm68k]==])
