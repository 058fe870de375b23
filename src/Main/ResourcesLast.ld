/* Added to the linker's default script for the launcher: the base relocations move in front of
   the resources, so that the resource section is the last one of the file. bookpack can then
   give a book its own icon and version texts by rewriting the file's tail alone, without moving
   a byte of code, data or relocations. */
SECTIONS
{
  .reloc BLOCK(__section_alignment__) : { *(.reloc) }
}
INSERT BEFORE .rsrc;
