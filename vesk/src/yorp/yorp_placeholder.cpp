// Placeholder translation unit so the yorp target has a source until the allocator lands.
