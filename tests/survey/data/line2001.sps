H00 SPS format version num.     SPS001,01.10.90(Shell EP 90-2935);              
H01 Description of survey area  NORTH SEA BLOCK 12/34;                          
H02 Date of survey              12.10.2023;                                     
H021Post-plot date of issue     Saturday 14 October 2023 - 10:15am;             
H022Tape/disk identifier        SRC2001;                                        
H03 Client                      EXAMPLE ENERGY AS;                              
H10 Clock time w.r.t. GMT       0;                                              
H12 Geodetic datum, spheroid    WGS 84     6378137.000 298.2572236              
H26                             Source points of line 2001                      
S2001                10011E1     6.0   0    95 512000.0 6712000.0   0.0285083000
S2001                10021E1     6.0   0    95 512025.0 6712000.5   0.0285083010
S2001                10031E1     6.0   0    95 512050.0 6712001.0   0.0285083020
S2001                10031E1     6.0   0    95 512050.0 6712001.0   0.0285083021
S2001                10041E1     6.0   0    95 512075.0 6712001.5   0.0285083030
