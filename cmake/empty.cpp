// Keeps a folder library valid while the folder has no unit of its own yet.
