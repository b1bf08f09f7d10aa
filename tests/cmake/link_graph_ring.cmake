# A machine and its cartridge hardware that link each other through a third library, on a
# CPU core that stands alone.
set(LINK_GRAPH_TARGETS [==[bench;machine;systems;cart;fm68k]==])
set(LINK_GRAPH_EDGES_bench [==[machine]==])
set(LINK_GRAPH_EDGES_machine [==[fm68k;systems]==])
set(LINK_GRAPH_EDGES_systems [==[cart]==])
set(LINK_GRAPH_EDGES_cart [==[machine]==])
